#include "engine/EngineLog.h"

#include "support/AddressMaskCases.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <sstream>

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
