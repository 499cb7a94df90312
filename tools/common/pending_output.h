#pragma once
// An output file or directory written under a temporary name beside its final one, and renamed
// into place only when it is complete; a run that fails leaves nothing behind.

#include <string>

class PendingOutput {
public:
    // Refuses (false, reason) an existing `finalPath`; else reserves a temporary name beside it.
    bool reserve(const std::string& finalPath, bool directory, std::string& error);
    ~PendingOutput();  // removes whatever was written unless committed

    const std::string& path() const { return temporary_; }  // where to write
    // Renames the written output to its final name.
    bool commit(std::string& error);

private:
    std::string final_;
    std::string temporary_;
    bool committed_ = false;
};
