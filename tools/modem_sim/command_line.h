#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Splits an AT command line into its commands, the way a modem reads "ATE1V1+CMGF=1;+CSQ".
namespace modem_sim {

enum class CommandForm {
    kAction,  // "+CSQ", "E1", "Z"
    kRead,    // "+CMGF?", "S0?"
    kTest,    // "+CMGF=?"
    kSet,     // "+CMGF=1", "S0=0"
};

struct Command {
    std::string name;  // upper case: "+CMGF", "E", "&F", "S0"
    CommandForm form = CommandForm::kAction;
    std::string args;  // after '=' for extended commands; the number of a basic one ("1" in E1)
};

// Takes the text after the "AT" prefix. Spaces outside quotes are dropped. Empty on a
// syntax error.
std::optional<std::vector<Command>> split_commands(std::string_view line);

struct Arg {
    std::string text;  // without the quotes
    bool quoted = false;
};

// Splits "1,\"a,b\",,3" at commas outside quotes. Empty on an unclosed quote.
std::optional<std::vector<Arg>> split_args(std::string_view args);

// The argument as a number in [low, high], if it is one.
std::optional<int> int_arg(const Arg& arg, int low, int high);

}  // namespace modem_sim
