#pragma once

#include <filesystem>
#include <string>

namespace quillmet::test {

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes a whole file, creating its folders.
void writeFile(const std::filesystem::path& path, const std::string& content);
// Reads a whole file; empty when missing.
std::string readFile(const std::filesystem::path& path);
// The permission bits of a file.
unsigned permissions(const std::filesystem::path& path);

} // namespace quillmet::test
