#pragma once
// The deleter of every std::unique_ptr that owns an object of a C library (FFmpeg's above all): one
// template, named after the library's own free function, instead of a hand-written deleter per type.
//
//   std::unique_ptr<AVFrame, FreeWith<&av_frame_free>>        // a library linked into the program
//   std::unique_ptr<AVFrame, FreeThrough<&ffmpeg, &FFmpegLibrary::av_frame_free>>   // one loaded at run time
//
// A null pointer is never passed to the free function. A free function that takes the address of the
// pointer (T**, as av_frame_free or avformat_close_input, which also null it) gets the address; any other
// (sws_freeContext(SwsContext*), av_free(void*)) gets the pointer. An object that needs more than one call
// to go is freed by a function of its own, named as Free.

#include <type_traits>

namespace base {

namespace detail {

template <class Function> struct FreeArgument;
template <class Result, class Argument> struct FreeArgument<Result (*)(Argument)> { using type = Argument; };
template <class Result, class Argument> struct FreeArgument<Result (*)(Argument) noexcept> {
    using type = Argument;
};

// Decided on the parameter's exact type, not on what converts: void** would convert to av_free's void*.
template <class T, class Function> void callFree(Function free, T* pointer) {
    if constexpr (std::is_same_v<typename FreeArgument<Function>::type, T**>)
        free(&pointer);
    else
        free(pointer);
}

} // namespace detail

// Frees with the function Free.
template <auto Free> struct FreeWith {
    template <class T> void operator()(T* pointer) const {
        if (pointer)
            detail::callFree(Free, pointer);
    }
};

// Frees through a table of functions loaded at run time: Member is the free function's slot in the table
// that Table() returns. Table() is called only for a non-null pointer, that is once the table exists.
template <auto Table, auto Member> struct FreeThrough {
    template <class T> void operator()(T* pointer) const {
        if (pointer)
            detail::callFree(Table().*Member, pointer);
    }
};

} // namespace base
