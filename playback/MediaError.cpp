/*
 * Maps each error code to a string literal, which callers may keep without owning or freeing it.
 */
#include "playback/MediaError.h"

namespace playback {

const char* errorText(ErrorCode code) {
    switch (code) {
    case ErrorCode::None:
        return "";
    case ErrorCode::FileNotFound:
        return "指定されたファイルが見つかりません。ファイル名を確認してください。";
    case ErrorCode::NoDevice:
        return "このファイルの拡張子に対応するデバイスがありません。";
    case ErrorCode::NotAClip:
        return "このファイルは再生できるクリップではありません。";
    case ErrorCode::NoDecoder:
        return "このクリップのビデオを再生するデコーダーがありません。";
    case ErrorCode::NotOpen:
        return "デバイスが開かれていません。";
    case ErrorCode::LibraryMissing:
        return "ビデオを再生するためのライブラリを読み込めません。";
    // Leaves the switch for the final return, which also catches values outside the enum, so null
    // is never returned.
    case ErrorCode::Unknown:
        break;
    }
    return "原因不明のエラー";
}

} // namespace playback
