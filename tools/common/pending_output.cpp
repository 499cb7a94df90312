/*
 * Reserves a hidden temporary entry in the directory of the final path, lets the caller write to
 * it, and renames it at the end. The order is reserve, write to path(), commit; without a
 * successful commit the destructor deletes the entry.
 */
#include "common/pending_output.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

bool PendingOutput::reserve(const std::string& finalPath, bool directory, std::string& error) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as an existing output.
    if (finalPath.empty() || fs::exists(fs::symlink_status(finalPath, ec))) {
        error = finalPath + ": already exists";
        return false;
    }
    // Made absolute first because a bare name such as "run.oni" has no parent path to check.
    const fs::path target = fs::absolute(finalPath, ec);
    if (ec || !fs::is_directory(target.parent_path(), ec)) {
        error = finalPath + ": no such directory to write into";
        return false;
    }
    // A file keeps its extension last: OpenNI picks its player by the extension.
    const std::string extension = directory ? "" : target.extension().string();
    // "/data/run.oni" becomes "/data/.run.partial-XXXXXX.oni", with the X's filled in below.
    // Staying in the same directory lets the final rename work without crossing file systems.
    std::string pattern =
        (target.parent_path() / ("." + target.stem().string() + ".partial-XXXXXX" + extension)).string();
    const bool made = directory ? mkdtemp(pattern.data()) != nullptr : [&] {
        // mkstemps has to know how many characters follow the X's, 4 for ".oni". The descriptor is
        // closed at once, as the file itself holds the name.
        const int fd = mkstemps(pattern.data(), static_cast<int>(extension.size()));
        if (fd >= 0) close(fd);
        return fd >= 0;
    }();
    if (!made) {
        error = finalPath + ": cannot write beside it";
        return false;
    }
    // mkdtemp and mkstemp make private entries; the output gets the usual permissions.
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    const fs::perms searchable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(pattern, directory ? readable | searchable : readable, ec);
    // Set only after everything succeeded, so a failed reserve leaves `temporary_` empty and the
    // destructor nothing to delete.
    final_ = target.string();
    temporary_ = pattern;
    return true;
}

PendingOutput::~PendingOutput() {
    if (committed_ || temporary_.empty()) return;
    std::error_code ec;
    fs::remove_all(temporary_, ec);
}

bool PendingOutput::commit(std::string& error) {
    std::error_code ec;
    // Checked again because the name may have been taken since reserve, and a rename would
    // silently replace an existing file.
    if (fs::exists(fs::symlink_status(final_, ec))) {
        error = final_ + ": already exists";
        return false;
    }
    fs::rename(temporary_, final_, ec);
    if (ec) {
        error = final_ + ": " + ec.message();
        return false;
    }
    committed_ = true;
    return true;
}
