#include "clips/ClipStoreError.h"

namespace clips {

ClipStoreError ClipStoreError::notFound(std::string_view key) {
    return ClipStoreError(std::string(key) + " リソースが見つかりません");
}

ClipStoreError ClipStoreError::cannotCreate(const std::string& fullPath, const std::string& reason) {
    return ClipStoreError("ファイル \"" + fullPath + "\" を作成できません。" + reason);
}

ClipStoreError ClipStoreError::writeFailed() {
    return ClipStoreError("ストリームへの書き込みエラー");
}

} // namespace clips
