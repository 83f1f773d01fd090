/*
 * Checks how a content key turns into a scene to open and a package to fetch. routeFor gives the
 * scene name and fade length, while packageUrl joins a server base from the settings with a file
 * name derived from the key. The sandbox resets the settings store before each test, so server
 * addresses must be written before a URL is asked for.
 */
#include "ShellFixture.h"
#include "shell/ContentRouter.h"

class RouterTest : public ShellSandbox {};

TEST_F(RouterTest, ContentKeyTable) {
    struct Case {
        const char* key;
        const char* scene;
        float fade;
    } cases[] = {
        {"christmasZubi_EN", "GameChristmasZubi", 2}, {"Zubi01_01", "GameZubi01_01", 2},
        {"Zubi01_08_EN", "GameZubi01_08", 2},         {"Kitoki03_11", "GameKitoki03_11", 2},
        {"Kitoki03_11_EN", "GameKitoki03_11", 2},     {"Kitoki04_24_EN", "GameKitoki04_24", 2},
        {"SongKorean01", "GameSongKorean01", 2},      {"SongKorean01_EN", "StoryMainScene", 3},
        {"SongToad_EN", "StoryMainScene", 3},         {"FimmaPrincess_EN", "GameFimmaPrincess", 2},
        {"BobuQuiz_05", "GameBobuQuiz", 2},           {"Aesop_grape", "StoryMainScene", 3},
        {"zubi01_01", "StoryMainScene", 3},
    };
    // Matching is case-sensitive and covers the suffix: zubi01_01 and SongKorean01_EN both end at
    // StoryMainScene with its fade of 3, though Zubi01_01 and SongKorean01 have game scenes.
    for (const auto& c : cases) {
        pn::router::Route r = pn::router::routeFor(c.key);
        EXPECT_EQ(r.sceneName, c.scene) << c.key;
        EXPECT_EQ(r.fadeSeconds, c.fade) << c.key;
    }
}

TEST_F(RouterTest, PackageUrls) {
    pn::UserDefault::getInstance()->setStringForKey(pn::router::kDomesticServerKey,
                                                    "http://kr.test/Interactive_data/");
    pn::UserDefault::getInstance()->setStringForKey(pn::router::kGlobalServerKey,
                                                    "http://en.test/Interactive_data/");
    EXPECT_EQ(pn::router::packageUrl("Kitoki03_11", false),
              "http://kr.test/Interactive_data/game_Kitoki03_11.zip");
    EXPECT_EQ(pn::router::packageUrl("Aesop_grape", true),
              "http://en.test/Interactive_data/Aesop_grape.zip");
    EXPECT_EQ(pn::router::packageUrl("Talmud_king", true),
              "http://en.test/Interactive_data/Talmud_king.zip");
    // The number is dropped: BobuQuiz_05 shares the package game_BobuQuiz.zip, as it shares the
    // scene GameBobuQuiz.
    EXPECT_EQ(pn::router::packageUrl("BobuQuiz_05", true),
              "http://en.test/Interactive_data/game_BobuQuiz.zip");
    // A long configured base still ends in the package's own file name.
    const std::string longBase = "http://kr.test/" + std::string(1100, 'p') + "/Interactive_data/";
    // This base is 15 + 1100 + 18 = 1133 characters, so a result cut at 1024 would fail.
    pn::UserDefault::getInstance()->setStringForKey(pn::router::kDomesticServerKey, longBase);
    EXPECT_EQ(pn::router::packageUrl("Kitoki03_11", false), longBase + "game_Kitoki03_11.zip");
    // Clearing the stored addresses makes serverBase fall back to its built-in default.
    pn::UserDefault::getInstance()->reset();
    EXPECT_EQ(pn::router::serverBase(true), pn::router::kDefaultGlobalServer);
}
