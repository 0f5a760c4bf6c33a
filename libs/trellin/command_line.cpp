/*
 * Turns the argument list into Args, a help request or an error text. parse_args walks the list
 * once: find_option resolves each long option against the OPTIONS table, the table says whether a
 * value follows, and read_seconds checks the time-outs. Errors in an option end the walk at once,
 * while stray arguments, help and a missing --job are settled only after it. Later occurrences of
 * an option overwrite earlier ones.
 */
#include "trellin/command_line.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

namespace trellin {

namespace {

enum class OptionId { Job, Elevated, WaitTimeout, InstallTimeout, SmokeTimeout, Help };

struct OptionSpec {
    std::string_view name;
    OptionId id;
    // False also means that an attached "=value" is refused.
    bool takes_value;
};

// A new entry also needs its OptionId, a case in parse_args and a line in both the usage and help
// texts. The table is static, so the pointers find_option returns stay valid.
constexpr OptionSpec OPTIONS[] = {
    {"--job", OptionId::Job, true},
    {"--elevated", OptionId::Elevated, false},
    {"--wait-timeout", OptionId::WaitTimeout, true},
    {"--install-timeout", OptionId::InstallTimeout, true},
    {"--smoke-timeout", OptionId::SmokeTimeout, true},
    {"--help", OptionId::Help, false},
};

std::string in_quotes(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// A time-out in seconds: "1", "0.5", "2e1". Anything else, a negative value
// or one that is not finite, is refused.
std::optional<double> read_seconds(std::string_view text)
{
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The end check refuses trailing text such as "12s", and the finiteness check refuses "inf"
    // and "nan", which from_chars can parse.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0) {
        return std::nullopt;
    }
    return value;
}

// The option a long argument names, by its full name or an unambiguous
// beginning; an error text otherwise.
std::variant<const OptionSpec*, std::string> find_option(std::string_view name)
{
    // Full names are tried first, so an option whose name is also the beginning of a longer one
    // could still be chosen.
    for (const OptionSpec& option : OPTIONS) {
        if (option.name == name) {
            return &option;
        }
    }
    std::vector<const OptionSpec*> matches;
    for (const OptionSpec& option : OPTIONS) {
        // The size test keeps a bare "--", as in "--=x", from matching every option. With the
        // present names one letter is enough: "--w" finds --wait-timeout.
        if (name.size() > 2 && option.name.starts_with(name)) {
            matches.push_back(&option);
        }
    }
    if (matches.empty()) {
        return "argument inconnu : " + std::string(name);
    }
    if (matches.size() > 1) {
        std::string candidates;
        for (const OptionSpec* option : matches) {
            candidates += (candidates.empty() ? "" : ", ") + std::string(option->name);
        }
        return "option ambigue : " + std::string(name) + " (" + candidates + ")";
    }
    return matches.front();
}

bool looks_like_option(std::string_view arg)
{
    // A lone "-" counts as a value, so it can follow an option that takes one.
    if (arg.size() < 2 || arg.front() != '-') {
        return false;
    }
    // A negative number is a value, not an option.
    return !read_seconds(arg.substr(1)).has_value();
}

} // namespace

std::string usage_text()
{
    return "usage: Trellin [-h] --job JOB [--elevated] [--wait-timeout WAIT_TIMEOUT]\n"
           "               [--install-timeout INSTALL_TIMEOUT] [--smoke-timeout SMOKE_TIMEOUT]\n";
}

std::string help_text()
{
    // The seconds in brackets are plain text, so a change to the defaults in Args does not reach
    // them.
    return usage_text() + "\n"
                          "Trellin : met a jour Bornelle a partir d'un job.\n"
                          "\n"
                          "options:\n"
                          "  -h, --help            affiche cette aide et quitte\n"
                          "  --job JOB             Chemin pending_job.json\n"
                          "  --elevated            instance relancee avec les droits administrateur\n"
                          "  --wait-timeout WAIT_TIMEOUT\n"
                          "                        attente maximale de la fin de l'application, en secondes (120)\n"
                          "  --install-timeout INSTALL_TIMEOUT\n"
                          "                        duree maximale d'un installateur, en secondes (900)\n"
                          "  --smoke-timeout SMOKE_TIMEOUT\n"
                          "                        duree maximale du smoke-test, en secondes (90)\n";
}

ParsedArgs parse_args(const std::vector<std::string>& args)
{
    Args result;
    bool have_job = false;
    bool help = false;
    bool options_ended = false;
    std::vector<std::string> extra;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Positional arguments are collected rather than refused at once, so that a later --help
        // can still win and the error can list them together.
        if (options_ended || !arg.starts_with('-') || arg == "-") {
            extra.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "-h") {
            // The walk goes on after a help request, so a faulty option further along is still
            // reported instead of the help.
            help = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            return ArgsError{"argument inconnu : " + arg};
        }

        // Only the first "=" splits, so "--job=a=b" gives the value "a=b". Without one, find
        // returns npos and substr keeps the whole argument as the name.
        const std::size_t equals = arg.find('=');
        const std::string_view name = std::string_view(arg).substr(0, equals);
        auto lookup = find_option(name);
        if (auto* error = std::get_if<std::string>(&lookup)) {
            return ArgsError{*error};
        }
        const OptionSpec& option = *std::get<const OptionSpec*>(lookup);

        std::string value;
        if (!option.takes_value) {
            if (equals != std::string::npos) {
                return ArgsError{"argument " + std::string(option.name) + " : aucune valeur attendue (" +
                                 in_quotes(arg.substr(equals + 1)) + ")"};
            }
        } else if (equals != std::string::npos) {
            // An attached value is taken as it stands, even if it begins with a dash, which makes
            // this the way to pass such a path.
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && !looks_like_option(args[i + 1])) {
            // Advancing i consumes the value, so the loop does not read it again as an argument.
            value = args[++i];
        } else {
            return ArgsError{"argument " + std::string(option.name) + " : une valeur est attendue"};
        }

        switch (option.id) {
        case OptionId::Job:
            result.job = value;
            have_job = true;
            break;
        case OptionId::Elevated:
            result.elevated = true;
            break;
        case OptionId::Help:
            help = true;
            break;
        case OptionId::WaitTimeout:
        case OptionId::InstallTimeout:
        case OptionId::SmokeTimeout: {
            std::optional<double> seconds = read_seconds(value);
            if (!seconds) {
                return ArgsError{"argument " + std::string(option.name) + " : nombre invalide : " + in_quotes(value)};
            }
            // The three time-outs share one check and differ only in the field they set; one that
            // is not given keeps its initial value from Args.
            double& target = option.id == OptionId::WaitTimeout      ? result.wait_timeout
                             : option.id == OptionId::InstallTimeout ? result.install_timeout
                                                                     : result.smoke_timeout;
            target = *seconds;
            break;
        }
        }
    }

    // Help wins over every other complaint but an unknown option, as it
    // does for most command-line readers.
    if (help) {
        return HelpRequested{};
    }
    if (!extra.empty()) {
        std::string list;
        for (const std::string& e : extra) {
            list += (list.empty() ? "" : " ") + e;
        }
        return ArgsError{"arguments non reconnus : " + list};
    }
    // A separate flag records that --job was given, so its absence is not inferred from the text
    // of the value.
    if (!have_job) {
        return ArgsError{"l'argument --job est obligatoire"};
    }
    return result;
}

} // namespace trellin
