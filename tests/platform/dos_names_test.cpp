#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* component;
  bool wildcards;
  pc::NameCheck check;
  const char* name;
};

TEST(DosNames, ProgramNamesAreUpperCasedCutTo83AndChecked) {
  const NameCase cases[] = {
      {"readme.txt", false, pc::NameCheck::ok, "README.TXT"},
      {"LongFileName.text", false, pc::NameCheck::ok, "LONGFILE.TEX"},
      {"NAME12345.EXT", false, pc::NameCheck::ok, "NAME1234.EXT"},
      {"abc.", false, pc::NameCheck::ok, "ABC"},
      {"~$!#%&'(.)-@", false, pc::NameCheck::ok, "~$!#%&'(.)-@"},
      {"^_`{}", false, pc::NameCheck::ok, "^_`{}"},
      {"*.ico", true, pc::NameCheck::ok, "*.ICO"},
      {"a?c", true, pc::NameCheck::ok, "A?C"},
      {"*.ico", false, pc::NameCheck::invalid, ""},
      {"a.b.c", false, pc::NameCheck::invalid, ""},
      {".hidden", false, pc::NameCheck::invalid, ""},
      {"", false, pc::NameCheck::invalid, ""},
      {"a b", false, pc::NameCheck::invalid, ""},
      {"a+b", false, pc::NameCheck::invalid, ""},
      {"a:b", false, pc::NameCheck::invalid, ""},
      {"\xC3\x84"
       "bc",
       false, pc::NameCheck::invalid, ""},
      {"con", false, pc::NameCheck::device, ""},
      {"Con.txt", false, pc::NameCheck::device, ""},
      {"COM1.X", false, pc::NameCheck::device, ""},
      {"lpt3", false, pc::NameCheck::device, ""},
      {"nul.", false, pc::NameCheck::device, ""},
      {"COM5", false, pc::NameCheck::ok, "COM5"},
      {"CONSOLE", false, pc::NameCheck::ok, "CONSOLE"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(pc::dos_name(c.component, c.wildcards, out), c.check) << c.component;
    EXPECT_EQ(out, c.name) << c.component;
  }
}

TEST(DosNames, OnlyHostNamesThatAreValid83AsTheyStandAreVisible) {
  const std::pair<const char*, const char*> cases[] = {
      {"readme.txt", "README.TXT"},
      {"KAV.BA~", "KAV.BA~"},
      {"Mixed.Ext", "MIXED.EXT"},
      {"ABC", "ABC"},
      {"longfilename.txt", ""},
      {"name.text", ""},
      {".bashrc", ""},
      {"a.b.c", ""},
      {"abc.", ""},
      {"x y", ""},
      {"con.txt", ""},
      {"caf\xC3\xA9", ""},
  };
  for (const auto& [host, dos] : cases) EXPECT_EQ(pc::dos_name_of_host(host), dos) << host;
}

TEST(DosNames, WildcardsMatchTheBlankPaddedForm) {
  struct MatchCase {
    const char* pattern;
    const char* name;
    bool match;
  };
  const MatchCase cases[] = {
      {"*.ICO", "A.ICO", true},
      {"*.ICO", "LONGNAME.ICO", true},
      {"*.ICO", "A.IC", false},
      {"*.ICO", "ICO", false},
      {"*", "ABC", true},
      {"*", "ABC.TXT", false},
      {"*.*", "ABC", true},
      {"*.*", "A.B", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"A?C.*", "ABC.TXT", true},
      {"A?C.*", "AC", false},
      {"A?", "A", true},
      {"AB*CD.TXT", "ABXYZ.TXT", true},
      {"README.TXT", "README.TXT", true},
      {"README.TXT", "README.TX", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::fcb_match(pc::fcb_form(c.pattern), pc::fcb_form(c.name)), c.match)
        << c.pattern << " " << c.name;
  }
}

}  // namespace
