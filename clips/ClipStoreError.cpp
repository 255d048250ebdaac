/*
 * Builds the text of each clip-store failure and keeps the errno beside it, so a caller can choose
 * its next step by number while the user reads the sentence.
 */
#include "clips/ClipStoreError.h"

#include "clips/SystemReason.h"

namespace clips {

ClipStoreError ClipStoreError::notFound(std::string_view key) {
    return ClipStoreError(std::string(key) + " リソースが見つかりません");
}

ClipStoreError ClipStoreError::cannotCreate(const std::string& fullPath, int error) {
    return ClipStoreError("ファイル \"" + fullPath + "\" を作成できません。" + systemReason(error), error);
}

ClipStoreError ClipStoreError::writeFailed(const std::string& fullPath, int error) {
    // Error 0 marks a write that made no progress: there is no system reason to tell, and the path
    // is left out too.
    if (error == 0)
        return ClipStoreError("ストリームへの書き込みエラー");
    return ClipStoreError("ストリームへの書き込みエラー。ファイル \"" + fullPath + "\" に書き込めません。" +
                              systemReason(error),
                          error);
}

ClipStoreError ClipStoreError::noPlaceWorks(const std::vector<ClipStoreError>& attempts) {
    std::string text = "書き順の動画を書き出せる場所が見つかりませんでした";
    for (const ClipStoreError& attempt : attempts)
        text += std::string("\n") + attempt.what();
    // The last attempt's errno stands for the whole list; with no attempts the text is the heading
    // alone and the error 0.
    return ClipStoreError(text, attempts.empty() ? 0 : attempts.back().error());
}

} // namespace clips
