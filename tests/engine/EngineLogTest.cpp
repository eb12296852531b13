#include "engine/EngineLog.h"

#include "support/AddressMaskCases.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

TEST(EngineLog, MasksAddressesByTheApplicationsRule)
{
    using Cases = std::span<const AddressMaskCases::Case>;
    for (const Cases table : {Cases(AddressMaskCases::kText), Cases(AddressMaskCases::kBytes)}) {
        for (const auto &c : table) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(EngineLog::masked(c.text), c.shown);
        }
    }
    // And as lines reach the file.
    const std::string path = TestEnvironment::home().toStdString() + "/engine-mask.log";
    ASSERT_TRUE(EngineLog::open(path));
    EngineLog::line(2, "start %s -> %s", "www.gus:PW1@h/v", "/tmp/v\xff.mp4");
    EngineLog::close();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("start www.gus:***@h/v -> /tmp/v\xff.mp4\n"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("PW1"), std::string::npos);
}

// A line is masked whole before it is cut to its bound: a user part of thousands of characters
// puts the "@" past the cut, and the mask must still see it (the password, or a token standing
// alone as the user part, was written up to the cut). A cut line stays readable UTF-8.
TEST(EngineLog, ALineIsMaskedBeforeItIsCut)
{
    const std::string password = "PW-M4RK-abcdefghijklmnopqrstuvwxyz";
    const std::string longUser = std::string(4000, 'u');
    const std::string token = "TOKEN-M4RK-" + std::string(4040, 't');
    std::string wide(4000, 'w');
    for (int i = 0; i < 200; ++i)
        wide += "\xc3\xa9";
    const std::string path = TestEnvironment::home().toStdString() + "/engine-cut.log";
    ASSERT_TRUE(EngineLog::open(path));
    EngineLog::line(2, "GET http://%s:%s@127.0.0.1:9/auth/page.html", longUser.c_str(), password.c_str());
    EngineLog::line(2, "GET https://%s@127.0.0.1:9/v.mp4 done", token.c_str());
    EngineLog::line(2, "%s", wide.c_str());
    EngineLog::close();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string &l : lines) {
        EXPECT_LE(l.size() + 1, EngineLog::MaxLineBytes);
        EXPECT_EQ(l.find("M4RK"), std::string::npos) << l.substr(0, 200);
        EXPECT_EQ(l.find("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    }
    EXPECT_NE(lines[0].find(":***@127.0.0.1:9/auth/page.html"), std::string::npos);
    EXPECT_NE(lines[1].find("https://***@127.0.0.1:9/v.mp4 done"), std::string::npos) << lines[1].substr(0, 200);
    EXPECT_EQ(lines[1].find("ttt"), std::string::npos);
    // Cut at the bound, before a character that would not fit whole.
    const std::string &cut = lines[2];
    EXPECT_GE(cut.size() + 2, EngineLog::MaxLineBytes) << cut.size();
    EXPECT_EQ(cut.substr(cut.size() - 2), "\xc3\xa9");
}
