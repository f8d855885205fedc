// Splitting AT command lines, and the simulator's own command line options.
#include "command_line.h"

#include <gtest/gtest.h>

#include "options.h"

namespace modem_sim {
namespace {

// "name form args" for each command, to compare whole lines at once.
std::string describe(const std::optional<std::vector<Command>>& commands) {
    // A null optional stands for a line the splitter refused, so refusals compare as the single
    // text "syntax error" next to the accepted cases.
    if (!commands) return "syntax error";
    // Indexed by the integer value of each command's form, so this table must follow the order of
    // the form enumerators: action, read, test, set.
    static const char* const kForms[] = {"action", "read", "test", "set"};
    std::string out;
    for (const auto& c : *commands) {
        if (!out.empty()) out += " | ";
        out += c.name + " " + kForms[static_cast<int>(c.form)];
        // Arguments are appended only when present, so "&F action" and "E action 0" differ just by
        // the trailing argument text.
        if (!c.args.empty()) out += " " + c.args;
    }
    return out;
}

// The expected texts show names upper-cased ("+cmgf" becomes "+CMGF"), spaces outside quotes
// dropped, and quoted text kept whole even with ';' or spaces in it. Basic commands such as E0, V1
// and S0=5 split apart with no separator between them, and a name may hold digits, as in "+O3H".
TEST(SplitCommands, Lines) {
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"E0V1&FZ", "E action 0 | V action 1 | &F action | Z action"},
        {"+cmgf=1;+CMGF?;+CMGF=?;+CSQ", "+CMGF set 1 | +CMGF read | +CMGF test | +CSQ action"},
        {"E0+CMGF=1;I", "E action 0 | +CMGF set 1 | I action"},
        {"+CMGS=\"+381 64;1\"", "+CMGS set \"+381 64;1\""},
        {" + CMGF = 1 ", "+CMGF set 1"},
        {"S0=5S7?", "S0 set 5 | S7 read"},
        {"+O3H;+AOR", "+O3H action | +AOR action"},
        {"+", "syntax error"},
        {"+CMGF?1", "syntax error"},
        {"+CMGS=\"open", "syntax error"},
        {"S", "syntax error"},
        {"&", "syntax error"},
        {"$X", "syntax error"},
    };
    // The input line is streamed on failure so that a broken case names itself.
    for (const auto& c : cases) {
        EXPECT_EQ(describe(split_commands(c.line)), c.expected) << c.line;
    }
}

// Four fields come from "1,\"a,b\",,\"\"": the comma inside quotes stays in the text, and the
// empty unquoted third field and the empty quoted fourth field both survive as entries. Only
// quoted fields carry the quoted flag.
TEST(SplitArgs, CommasOutsideQuotes) {
    const auto args = split_args("1,\"a,b\",,\"\"");
    ASSERT_TRUE(args);
    ASSERT_EQ(args->size(), 4u);
    EXPECT_EQ((*args)[0].text, "1");
    EXPECT_FALSE((*args)[0].quoted);
    EXPECT_EQ((*args)[1].text, "a,b");
    EXPECT_TRUE((*args)[1].quoted);
    EXPECT_EQ((*args)[2].text, "");
    EXPECT_TRUE((*args)[3].quoted);
    // An empty argument text yields no entries at all rather than one empty field, while an
    // unclosed quote makes the whole split fail.
    EXPECT_TRUE(split_args("")->empty());
    EXPECT_FALSE(split_args("\"a"));
}

// Bounds are inclusive, so 4 passes for 0..4. Quoted numbers, empty text and a leading minus are
// refused even when the range reaches below zero, and a value past the range of int fails instead
// of wrapping.
TEST(IntArg, Range) {
    EXPECT_EQ(int_arg({"4", false}, 0, 4), 4);
    EXPECT_FALSE(int_arg({"5", false}, 0, 4));
    EXPECT_FALSE(int_arg({"4", true}, 0, 4));
    EXPECT_FALSE(int_arg({"", false}, 0, 4));
    EXPECT_FALSE(int_arg({"-1", false}, -5, 4));
    EXPECT_FALSE(int_arg({"99999999999", false}, 0, 1 << 30));
}

// Options take their value either as the next argument or after '=', as --ident=BOARD 1 and
// --answer-delay=250 show.
TEST(Options, Accepted) {
    const auto parsed = parse_options({"--link", "/tmp/com1", "--ident=BOARD 1", "--no-echo",
                                       "--inbox", "in.txt", "--fail-send", "--silent", "--trace",
                                       "--charset", "8859-1", "--answer-delay=250", "--echo-ctrl-z",
                                       "--ok-without-reference", "--keep-sent"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_EQ(o.link, "/tmp/com1");
    EXPECT_EQ(o.ident, "BOARD 1");
    EXPECT_EQ(o.inbox, "in.txt");
    EXPECT_TRUE(o.no_echo && o.fail_send && o.silent && o.trace);
    EXPECT_EQ(o.charset, Charset::kLatin1);
    EXPECT_EQ(o.answer_delay_ms, 250);
    EXPECT_TRUE(o.echo_ctrl_z && o.ok_without_reference && o.keep_sent);
    EXPECT_FALSE(o.help);
    // --help alone parses, although the Refused cases reject argument lists without --link.
    EXPECT_TRUE(parse_options({"--help"}).options->help);
}

TEST(Options, Defaults) {
    const auto parsed = parse_options({"--link", "x"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& o = *parsed.options;
    // Unless narrowed by --charsets, the module offers every charset in kAllCharsets and starts in
    // IRA.
    EXPECT_EQ(o.charset, Charset::kIra);
    EXPECT_EQ(o.answer_delay_ms, 0);
    EXPECT_FALSE(o.echo_ctrl_z || o.ok_without_reference || o.keep_sent);
    EXPECT_EQ(o.charsets, std::vector<Charset>(kAllCharsets.begin(), kAllCharsets.end()));
}

// A modem behind a serial line keeps waiting for a body its client left: the default.
// --drop-body drops it; of --drop-body and --keep-body the last one wins.
TEST(Options, AnUnfinishedBodyIsKeptUnlessDropped) {
    const struct {
        std::vector<std::string> args;
        bool keep;
    } cases[] = {
        {{}, true},
        {{"--drop-body"}, false},
        {{"--keep-body"}, true},
        {{"--keep-body", "--drop-body"}, false},
        {{"--drop-body", "--keep-body"}, true},
    };
    for (const auto& c : cases) {
        // Each case's options are appended after the required --link, so only the body options
        // vary.
        std::vector<std::string> args = {"--link", "x"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto parsed = parse_options(args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->keep_body, c.keep) << ::testing::PrintToString(c.args);
    }
    // A flag given a value is refused like an unknown spelling.
    EXPECT_FALSE(parse_options({"--link", "x", "--drop-body=1"}).options) << "takes no value";
}

// --charsets names what AT+CSCS takes, kept in the usual order; without --charset the module
// starts in IRA, or the first set it has when IRA is not among them.
TEST(Options, CharsetsAModuleHas) {
    const struct {
        std::vector<std::string> args;
        std::vector<Charset> charsets;
        Charset charset;
    } cases[] = {
        {{"--charsets", "ucs2,IRA,gsm"},
         {Charset::kIra, Charset::kGsm, Charset::kUcs2},
         Charset::kIra},
        {{"--charsets=GSM,UCS2"}, {Charset::kGsm, Charset::kUcs2}, Charset::kGsm},
        {{"--charset", "UCS2", "--charsets", "GSM,UCS2"},
         {Charset::kGsm, Charset::kUcs2},
         Charset::kUcs2},
    };
    // The first case shows the list put into IRA, GSM, UCS2 order whatever order and letter case
    // it is given in. The third shows that an explicit --charset wins over the first listed set
    // when the list contains it.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--link", "x"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto parsed = parse_options(args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->charsets, c.charsets) << c.args.back();
        EXPECT_EQ(parsed.options->charset, c.charset) << c.args.back();
    }
}

TEST(Options, CharsetNamesInAnyCase) {
    const std::pair<const char*, Charset> cases[] = {{"ira", Charset::kIra},
                                                     {"GSM", Charset::kGsm},
                                                     {"ucs2", Charset::kUcs2},
                                                     {"8859-1", Charset::kLatin1}};
    // Lower- and upper-case names map to the same enumerator, and "8859-1" names kLatin1.
    for (const auto& [name, charset] : cases) {
        const auto parsed = parse_options({"--link", "x", "--charset", name});
        ASSERT_TRUE(parsed.options) << name << ": " << parsed.error;
        EXPECT_EQ(parsed.options->charset, charset) << name;
    }
}

// The memory's size and first index, and what the module does with AT+CNMI.
TEST(Options, MessageMemoryAndArrivals) {
    const auto defaults = parse_options({"--link", "x"});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->capacity, 30);
    EXPECT_EQ(defaults.options->first_index, 1);
    EXPECT_EQ(defaults.options->cnmi_modes, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(defaults.options->no_cnmi || defaults.options->store_me);

    const auto parsed = parse_options({"--link", "x", "--capacity", "255", "--first-index=0",
                                       "--cnmi-modes", "2,1,2", "--no-cnmi", "--store-me"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->capacity, 255);
    EXPECT_EQ(parsed.options->first_index, 0);
    // "2,1,2" becomes {1, 2}: the duplicate is dropped and the modes are kept in ascending order.
    EXPECT_EQ(parsed.options->cnmi_modes, (std::vector<int>{1, 2}));
    EXPECT_TRUE(parsed.options->no_cnmi && parsed.options->store_me);

    // Capacity must lie in 1..255 and the first index in 0..1. A mode list takes only 0 to 2 and
    // refuses an empty list or a trailing comma.
    const std::vector<std::vector<std::string>> refused = {
        {"--link", "x", "--capacity", "0"},     {"--link", "x", "--capacity", "256"},
        {"--link", "x", "--capacity", "3x"},    {"--link", "x", "--first-index", "2"},
        {"--link", "x", "--first-index", "-1"}, {"--link", "x", "--cnmi-modes", "3"},
        {"--link", "x", "--cnmi-modes", ""},    {"--link", "x", "--cnmi-modes", "1,"},
        {"--link", "x", "--store-me=1"},
    };
    for (const auto& args : refused) {
        const auto bad = parse_options(args);
        // args[2] is the option under test in every refused list, so a failure names it.
        EXPECT_FALSE(bad.options) << args[2];
        EXPECT_FALSE(bad.error.empty());
    }
}

TEST(Options, Refused) {
    // Refused are: no --link at all, --link without a value, unknown or positional arguments,
    // flags given values, and unknown charsets. So are answer delays that are negative,
    // fractional, not numbers, above 60000 or empty after '=', and a --charset outside the
    // --charsets list.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--trace"},
        {"--link"},
        {"--link", "x", "--bogus"},
        {"--link", "x", "--trace=1"},
        {"--link", "x", "extra"},
        {"--link", "x", "--charset", "UTF-8"},
        {"--link", "x", "--charset"},
        {"--link", "x", "--answer-delay", "-1"},
        {"--link", "x", "--answer-delay", "1.5"},
        {"--link", "x", "--answer-delay", "soon"},
        {"--link", "x", "--answer-delay", "60001"},
        {"--link", "x", "--answer-delay="},
        {"--link", "x", "--echo-ctrl-z=1"},
        {"--link", "x", "--charsets", "IRA,UTF-8"},
        {"--link", "x", "--charsets", ""},
        {"--link", "x", "--charsets", "IRA,"},
        {"--link", "x", "--charset", "8859-1", "--charsets", "IRA,GSM,UCS2"},
    };
    for (const auto& args : cases) {
        const auto parsed = parse_options(args);
        EXPECT_FALSE(parsed.options);
        EXPECT_FALSE(parsed.error.empty());
    }
}

}  // namespace
}  // namespace modem_sim
