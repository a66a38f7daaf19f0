/*
 * Finds the console user's uid in a seat file and turns a uid or name into an account.
 * activeSeatUser() passes the file's content to parseSeatFile(), and the caller hands the
 * resulting uid to lookup(), which asks the password database. A failure at any of these steps
 * comes back as nullopt.
 */
#include "ConsoleUser.h"

#include "UntrustedFile.h"

#include <pwd.h>

#include <charconv>
#include <sstream>
#include <vector>

namespace qvfilter {

namespace {

    // Accepts only text that is decimal digits throughout: "1000" passes, "1000x" and "-1" do not.
    // 0xFFFFFFFF is refused because as a uid_t it is -1, which system calls take to mean no user.
    std::optional<uid_t> parseUid(std::string_view text)
    {
        if (text.empty())
            return std::nullopt;
        unsigned long value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || value >= 0xFFFFFFFFUL)
            return std::nullopt;
        return static_cast<uid_t>(value);
    }

    std::optional<ConsoleUser::Account> fromPasswd(const passwd* pw)
    {
        // getpwnam_r and getpwuid_r return 0 with a null entry when no such user exists.
        if (!pw)
            return std::nullopt;
        ConsoleUser::Account account;
        account.uid = pw->pw_uid;
        account.gid = pw->pw_gid;
        // The strings are copied because pw's pointers lead into the calling function's local
        // buffer.
        account.name = pw->pw_name ? pw->pw_name : "";
        account.home = pw->pw_dir ? pw->pw_dir : "";
        return account;
    }

} // namespace

std::optional<uid_t> ConsoleUser::parseSeatFile(const std::string& content)
{
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        constexpr std::string_view key = "ACTIVE_UID=";
        // rfind with position 0 matches only at the start of the line. The first such line
        // decides: ACTIVE_UID=abc gives nullopt, and later lines are not tried.
        if (line.rfind(key, 0) == 0)
            return parseUid(std::string_view(line).substr(key.size()));
    }
    return std::nullopt;
}

std::optional<uid_t> ConsoleUser::activeSeatUser(const std::string& seatsDir)
{
    // logind's own files under /run are root-owned; a small cap is plenty.
    const auto file = UntrustedFile::read(seatsDir + "/seat0", { 0 }, 64 * 1024);
    if (!file.ok)
        return std::nullopt;
    return parseSeatFile(file.content);
}

std::optional<ConsoleUser::Account> ConsoleUser::lookup(const std::string& nameOrUid)
{
    // Text that parses as a number is taken as a uid, so "1000" is never looked up as a name.
    if (auto uid = parseUid(nameOrUid))
        return lookup(*uid);
    std::vector<char> buffer(16384);
    passwd pw {};
    passwd* found = nullptr;
    // A nonzero result includes ERANGE, for an entry too long for the 16384 bytes.
    if (getpwnam_r(nameOrUid.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0)
        return std::nullopt;
    return fromPasswd(found);
}

std::optional<ConsoleUser::Account> ConsoleUser::lookup(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd pw {};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0)
        return std::nullopt;
    return fromPasswd(found);
}

std::string ConsoleUser::defaultDomainFile(const std::string& home)
{
    return home + "/.local/share/quorvanel/group.com.quorvanel.shared/contentFilterDomains.txt";
}

} // namespace qvfilter
