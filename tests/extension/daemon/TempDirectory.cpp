/*
 * Creates a uniquely named directory under the system's temporary path and owns it until
 * destruction.
 */
#include "TempDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

TempDirectory::TempDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qvfilter-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDirectory::~TempDirectory()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void TempDirectory::write(const std::string& name, const std::string& content) const
{
    const std::string temp = file(name + ".tmp");
    {
        // The block closes, and so flushes, the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::filesystem::rename(temp, file(name));
}

} // namespace testsupport
