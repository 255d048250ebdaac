/*
 * Holds two separate readings of errno: one gives the sentence for the user, the other says
 * whether another place is worth trying. The lists differ on purpose of use: EMFILE has its own
 * text but is no fault of the place, while EIO is one yet gets the strerror text.
 */
#include "clips/SystemReason.h"

#include <cerrno>
#include <cstring>

namespace clips {

std::string systemReason(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "このフォルダーに書き込む権限がありません";
    case ENOENT:
        return "フォルダーがありません（消されたか、名前が変わりました）";
    case ENOTDIR:
        return "フォルダーの名前のところに、フォルダーではないものがあります";
    case EISDIR:
        return "同じ名前のフォルダーがあります";
    case ENOSPC:
        return "ディスクがいっぱいです（空きがありません）";
    case EDQUOT:
        return "ディスクの使える量の上限に達しています";
    case EFBIG:
        return "ファイルが大きすぎて書き込めません";
    case EROFS:
        return "読み取り専用のディスクなので書き込めません";
    case EMFILE:
    case ENFILE:
        return "開いているファイルが多すぎます。ほかのプログラムを閉じてから、もう一度ためしてください";
    case ENAMETOOLONG:
        return "ファイルの場所を表す名前が長すぎます";
    default:
        // Copied into a std::string at once, because a later strerror call may overwrite the
        // buffer.
        return std::strerror(error);
    }
}

bool isFaultOfThePlace(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EEXIST:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS:
    case ENAMETOOLONG:
    case ELOOP:
    case ETXTBSY:
    case EBUSY:
    case EIO:
        return true;
    default:
        return false;
    }
}

} // namespace clips
