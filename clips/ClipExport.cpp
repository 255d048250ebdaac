/*
 * Writes a clip's bytes to a file, trying a list of places in order until one takes them.
 * playPlaces() builds that list, with the per-user folder from userCacheFolder() as the fallback,
 * and exportToFirstPlace() walks it, calling exportToFile() for each. Failures travel as
 * ClipStoreError, whose error code decides whether the next place is worth trying.
 */
#include "clips/ClipExport.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clips/ClipStoreError.h"
#include "clips/SystemReason.h"

namespace clips {

namespace {

// A usable folder for per-user files: an absolute path other than the root folder.
bool isUsableBase(const std::string& folder) {
    // Refuses an empty or relative path, and also "/" or "//", which hold nothing but slashes.
    return folder.starts_with('/') && folder.find_first_not_of('/') != std::string::npos;
}

// Makes `folder` and any missing parents, each for this user alone; an existing `folder` must be a real
// folder of this user's (never a link), and is closed to others if it was not. Returns 0 or the errno.
int makePrivateFolder(const std::string& folder) {
    // The search starts at 1 to skip the leading slash: "/home/u/.cache/app" tries /home, /home/u
    // and /home/u/.cache. Parents that already exist are left as they are.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        if (::mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    if (::mkdir(folder.c_str(), 0700) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    struct stat info {};
    // lstat() reports a link itself rather than its target, so a link fails the folder test below.
    if (::lstat(folder.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    if (info.st_uid != ::geteuid())
        return EACCES;
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return errno;
    return 0;
}

} // namespace

ExportedFile exportToFile(std::span<const std::byte> bytes, const std::string& fileName,
                          const SaveStepHook& hook) {
    removeOwnLeftovers(fileName);
    ReplacingFile file(fileName);
    while (!bytes.empty()) {
        // write() may take only part of the data: if 4 of 10 bytes go, the next turn offers the
        // remaining 6. An interrupted call is simply repeated.
        const ssize_t written = ::write(file.fd(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so 0 is passed on instead of a stale value.
        if (written <= 0)
            throw ClipStoreError::writeFailed(absolutePath(fileName), written < 0 ? errno : 0);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return file.commit(hook);
}

std::vector<ExportPlace> playPlaces(const std::string& slotName, const std::string& otherName,
                                    const std::string& cacheFolder) {
    // An empty privateFolder means that no folder is made for that place.
    std::vector<ExportPlace> places{{slotName, {}}, {otherName, {}}};
    if (!cacheFolder.empty())
        for (const std::string& name : {slotName, otherName})
            places.push_back({cacheFolder + '/' + name.substr(name.rfind('/') + 1), cacheFolder});
    return places;
}

std::string userCacheFolder(const std::string& appId) {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && isUsableBase(cache))
        return std::string(cache) + '/' + appId;
    std::string home;
    if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment && isUsableBase(fromEnvironment))
        home = fromEnvironment;
    else if (const passwd* account = ::getpwuid(::geteuid());
             account && account->pw_dir && isUsableBase(account->pw_dir))
        home = account->pw_dir;
    // An empty result makes playPlaces() leave out the cache places.
    if (home.empty())
        return {};
    // Ends before home is empty, because isUsableBase() made sure of a character other than a
    // slash.
    while (home.ends_with('/'))
        home.pop_back();
    return home + "/.cache/" + appId;
}

Export exportToFirstPlace(std::span<const std::byte> bytes, const std::vector<ExportPlace>& places) {
    std::vector<ClipStoreError> attempts;
    for (const ExportPlace& place : places) {
        try {
            if (!place.privateFolder.empty())
                if (const int error = makePrivateFolder(place.privateFolder); error != 0)
                    throw ClipStoreError::cannotCreate(place.fileName, error);
            return {exportToFile(bytes, place.fileName), place.fileName};
        } catch (const ClipStoreError& failure) {
            attempts.push_back(failure);
            // An error that another place would not cure ends the search early.
            if (!isFaultOfThePlace(failure.error()))
                break;
        }
    }
    // A lone failure is thrown as it is; several, or none for an empty list, go into one combined
    // error.
    if (attempts.size() == 1)
        throw attempts.front();
    throw ClipStoreError::noPlaceWorks(attempts);
}

} // namespace clips
