/*
 * Turns the command-line arguments into a DaemonOptions: parse() starts from the struct's
 * defaults, overwrites fields as it walks the arguments left to right, then checks the paths. The
 * first error ends it with no result and a message for the caller to show. usage() supplies the
 * help text, which parse() does not print itself.
 */
#include "DaemonOptions.h"

#include <charconv>

namespace qvfilter {

namespace {

    // The whole text must be a number that fits T: "12x" stops at the x, so end falls short, and
    // "65536" is out of range for the 16-bit queue number. For the unsigned types used here a sign
    // fails too.
    template <typename T> bool parseNumber(const std::string& text, T& out)
    {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return !text.empty() && ec == std::errc() && end == text.data() + text.size();
    }

} // namespace

// The defaults are written out again here, so changing one in DaemonOptions means changing this
// text as well.
std::string DaemonOptions::usage()
{
    return "Usage: quorvanel-content-filter [options]\n"
           "  --queue-num N        netfilter queue number (default 7301)\n"
           "  --state-dir DIR      where the filter configuration is kept\n"
           "                       (default /var/lib/quorvanel-content-filter)\n"
           "  --socket PATH        control socket (default /run/quorvanel-content-filter/control.sock)\n"
           "  --domain-file PATH   domain file to read (default: the console user's\n"
           "                       ~/.local/share/quorvanel/group.com.quorvanel.shared/contentFilterDomains.txt)\n"
           "  --user NAME|UID      the user whose domain file is read and who may use the\n"
           "                       control socket (default: the active user of seat0)\n"
           "  --allow-uid UID      also let this user use the control socket (repeatable)\n"
           "  --seats-dir DIR      logind's seat files (default /run/systemd/seats)\n"
           "  --no-rules           do not install the iptables/ip6tables rules\n"
           "  --verbose            log debug lines\n"
           "  --help               show this text\n";
}

// The program name must not be in args, since element 0 is already read as an option. Both
// pointers must be valid.
std::optional<DaemonOptions> DaemonOptions::parse(const std::vector<std::string>& args, std::string* error, bool* help)
{
    DaemonOptions options;
    *help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument whatever it looks like and moves i past it: "--socket --verbose"
        // makes "--verbose" the path, which the absolute-path check below then rejects.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            *help = true;
            // Later arguments and the path checks are skipped, so the caller has to look at help
            // before using the result.
            return options;
        } else if (arg == "--queue-num") {
            if (!value(v) || !parseNumber(v, options.queueNumber)) {
                *error = "--queue-num takes a number from 0 to 65535";
                return std::nullopt;
            }
        } else if (arg == "--state-dir") {
            if (!value(options.stateDirectory))
                return std::nullopt;
        } else if (arg == "--socket") {
            if (!value(options.socketPath))
                return std::nullopt;
        } else if (arg == "--domain-file") {
            if (!value(v))
                return std::nullopt;
            options.domainFile = v;
        } else if (arg == "--user") {
            if (!value(v))
                return std::nullopt;
            options.user = v;
        } else if (arg == "--allow-uid") {
            uid_t uid = 0;
            if (!value(v) || !parseNumber(v, uid)) {
                *error = "--allow-uid takes a numeric user id";
                return std::nullopt;
            }
            options.allowedUids.push_back(uid);
        } else if (arg == "--seats-dir") {
            if (!value(options.seatsDirectory))
                return std::nullopt;
        } else if (arg == "--no-rules") {
            options.installRules = false;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            *error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    // Checked after the walk, so only the last value of a repeated option counts. empty() comes
    // first because front() needs at least one character.
    for (const std::string* path : { &options.stateDirectory, &options.socketPath }) {
        if (path->empty() || path->front() != '/') {
            *error = "paths must be absolute: " + *path;
            return std::nullopt;
        }
    }
    if (options.domainFile && (options.domainFile->empty() || options.domainFile->front() != '/')) {
        *error = "paths must be absolute: " + *options.domainFile;
        return std::nullopt;
    }
    return options;
}

} // namespace qvfilter
