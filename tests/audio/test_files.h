/*
 * Helpers shared by the audio tests: a temporary folder that removes itself, binary read and write
 * of whole files, and a generator of deterministic 800-byte frames. Tests create a TempDir, check
 * ok(), build file names with file(), and compare what they read back against patternFrame output.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace kestrovin::test {

// A fresh folder under the system temp dir, removed with everything in it.
class TempDir
{
public:
    // mkdtemp fills in the six X characters in place; if it fails, m_path stays empty and ok()
    // reports false.
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrovin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempDir()
    {
        // Owner permissions are added first so a folder that a test made read-only can still be
        // emptied; errors go into ec instead of being thrown.
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::filesystem::path &path() const { return m_path; }
    std::string file(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::vector<std::uint8_t> readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// 800 recognisable bytes for frame number n, so a byte found at the wrong place shows up.
inline std::array<std::uint8_t, 800> patternFrame(int n)
{
    std::array<std::uint8_t, 800> f{};
    for (std::size_t i = 0; i < f.size(); ++i) {
        // Byte i of frame n is (31n + 7i + 1) mod 256, so frame 0 starts 1, 8, 15 and frame 1
        // starts 32, 39; neighbouring bytes differ, and so do same-index bytes of consecutive
        // frames.
        f[i] = static_cast<std::uint8_t>(n * 31 + static_cast<int>(i) * 7 + 1);
    }
    return f;
}

} // namespace kestrovin::test
