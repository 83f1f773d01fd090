// The story title scene: its buttons, the back key with the leave question and the name hint,
// the hero box and the faces, and the way into the pages.
#include "StoryFixture.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"
#include "nodes/MenuItem.h"
#include "nodes/Sprite.h"
#include "nodes/Texture2D.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "story/StoryMainScene.h"
#include "widgets/ToastBox.h"

using namespace pn;
using namespace story_test;

namespace {

// Drives the story title scene from outside: a test opens it for a story key, sends keys, taps or
// direct callback calls, then reads boxes, nodes, sounds and flags. The scene works on shared
// singletons (Util, UserDefault, Director), which StoryTest sets up afresh, so a test puts its own
// names, switches and face paths there before open(). The main menu is still disabled half a
// second after opening, so tests that tap its buttons first let more than two seconds pass. Tests
// that go on into the pages also write page files, and wait out the three-second change before
// asking shownPage().
class TitleTest : public StoryTest {
  protected:
    // Stores the key before building the scene, because SetUp has already stored "TestStory" and
    // the scene must see the caller's choice. The title has to be the scene's first child; with
    // anything else there the cast gives null. Loops call this once per case and must take the new
    // pointer each time, since every call runs another scene.
    StoryMainScene* open(const std::string& key = "TestStory") {
        UserDefault::getInstance()->setStringForKey("gameKey", key);
        Scene* scene = StoryMainScene::createScene();
        harness->run(scene);
        harness->frames(1);
        return dynamic_cast<StoryMainScene*>(scene->getChildren().at(0));
    }
    // Matches the position exactly, so a button moved by one unit in the layout is no longer
    // found. The search ends at the first node on the spot, and gives null if that node is not a
    // MenuItemSprite.
    static MenuItemSprite* itemAt(Menu* menu, const Vec2& p) {
        for (Node* n : menu->getChildren())
            if (n->getPosition() == p) return dynamic_cast<MenuItemSprite*>(n);
        return nullptr;
    }
    std::vector<ToastBox*> boxes() { return harness->findAllType<ToastBox>(); }
    // Walks down by tags, from the hero item to its panel to the label, and gives null when a
    // level is absent, so the caller's ASSERT reports it instead of the test crashing.
    Label* nameLabel(StoryMainScene* title) {
        Node* hero = title->getHeroMenu()->getChildByTag(0);
        Node* panel = hero ? hero->getChildByTag(StoryMainScene::kHeroPanelTag) : nullptr;
        return panel ? dynamic_cast<Label*>(panel->getChildByTag(StoryMainScene::kNameLabelTag))
                     : nullptr;
    }
};

TEST_F(TitleTest, NarrationButtonShowsAndFlipsTheSwitch) {
    Util::getInstance()->narrationOn = false;
    StoryMainScene* title = open();
    // Heights are written as a distance from the top of a screen 614 high: 55 below the top is y
    // 559 in the engine's upward coordinates.
    MenuItemSprite* narration = itemAt(title->getMainMenu(), Vec2(964, 614 - 55));
    ASSERT_NE(narration, nullptr);
    EXPECT_EQ(narration->getNormalImage()->getOpacity(), 150);
    EXPECT_EQ(narration->getSelectedImage()->getOpacity(), 150);
    title->menuNarrationCallback(narration);
    EXPECT_EQ(narration->getNormalImage()->getOpacity(), 255);
    EXPECT_TRUE(Util::getInstance()->narrationOn);
    // Reloading before the read keeps the check from resting on the value the callback has just
    // set in memory.
    UserDefault::getInstance()->reload();
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey("isNarration", false));
    title->menuNarrationCallback(narration);
    EXPECT_EQ(narration->getNormalImage()->getOpacity(), 150);
    EXPECT_FALSE(Util::getInstance()->narrationOn);
}

TEST_F(TitleTest, BackKeyAsksWhetherToLeaveAndCancels) {
    StoryMainScene* title = open();
    harness->advance(0.5);
    EXPECT_FALSE(title->getMainMenu()->isEnabled());  // the spoken title has not started yet
    harness->keyBack();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(Util::getInstance()->activeToast, boxes()[0]);
    // The second back key answers the open question with a cancel: the box goes, activeToast is
    // cleared, and neither the title nor the director starts to end.
    harness->keyBack();
    harness->frames(1);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(Util::getInstance()->activeToast, nullptr);
    EXPECT_FALSE(title->isExitingStory());
    EXPECT_FALSE(harness->director()->isEndPending() || harness->director()->hasEnded());
}

// The router fades into the title over 3 s; a back key in that time asks once the fade is over.
TEST_F(TitleTest, BackKeyDuringTheFadeInAsksWhenTheFadeEnds) {
    // The fade needs an outgoing scene, so an empty one runs first. The key comes at 1 s; at 2.9 s
    // the fade still runs, and at 3.1 s it is over and exactly one box and one sound must be
    // there.
    harness->run(Scene::create());
    harness->director()->replaceScene(TransitionFade::create(3, StoryMainScene::createScene()));
    harness->advance(1);
    ASSERT_TRUE(harness->director()->isInTransition());
    harness->keyBack();
    harness->advance(1.9);
    ASSERT_TRUE(harness->director()->isInTransition());
    harness->advance(0.2);
    ASSERT_FALSE(harness->director()->isInTransition());
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(effects("minigame_assets/sound/ui_base_2.mp3").size(), 1u);
}

TEST_F(TitleTest, BackKeyClosesTheNameHintOnly) {
    StoryMainScene* title = open();
    harness->advance(2.5);
    title->menuChangeHeroCallback(nullptr);
    ASSERT_TRUE(title->isNameHintOpen());
    ASSERT_EQ(boxes().size(), 1u);
    harness->keyBack();
    harness->frames(1);
    EXPECT_FALSE(title->isNameHintOpen());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(Util::getInstance()->activeToast, nullptr);
    // The next back key asks the leave question, as with nothing open.
    harness->keyBack();
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(TitleTest, ConfirmingTheLeaveQuestionEndsTheEngine) {
    StoryMainScene* title = open();
    harness->advance(2.5);
    title->menuHomeCallback(nullptr);
    ASSERT_EQ(boxes().size(), 1u);
    // The button's place on screen is worked out only after the pop-up has settled; taken earlier,
    // the point could belong to a box still changing size, and the tap would miss.
    harness->advance(0.5);  // the box pops up
    MenuItemSprite* confirm = boxes()[0]->getButton(1);
    ASSERT_NE(confirm, nullptr);
    const Size s = confirm->getContentSize();
    const Vec2 at = confirm->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
    harness->tap(at.x, at.y);
    EXPECT_TRUE(title->isExitingStory());
    // The end may be waiting for the next frame or already carried out when the tap returns, so
    // either state counts.
    EXPECT_TRUE(harness->director()->isEndPending() || harness->director()->hasEnded());
}

TEST_F(TitleTest, TalmudFriendlyHasNoHeroBox) {
    StoryMainScene* title = open("Talmud_friendly");
    EXPECT_TRUE(title->getHeroMenu()->getChildren().empty());
    Sprite* icon = nullptr;
    // The icon is recognised by its texture's path, as nothing else here identifies it among the
    // title's children.
    for (Node* n : title->getChildren())
        if (auto* s = dynamic_cast<Sprite*>(n))
            if (s->getTexture() &&
                s->getTexture()->getPath().find("main_icon.png") != std::string::npos)
                icon = s;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getPosition(), Vec2(512, 340));
}

TEST_F(TitleTest, BackdropNumberFollowsTheStorySeries) {
    for (const auto& [key, number] : std::vector<std::pair<std::string, std::string>>{
             {"Aesop_grape", "fairy_intro1"}, {"TestStory", "fairy_intro2"}}) {
        SCOPED_TRACE(key);
        StoryMainScene* title = open(key);
        int found = 0;
        for (Node* n : title->getChildren())
            if (auto* s = dynamic_cast<Sprite*>(n))
                if (s->getTexture() && s->getTexture()->getPath().find(number) != std::string::npos)
                    ++found;
        // Two sprites must carry the number, so a backdrop in which just one of the pair follows
        // the series fails too.
        EXPECT_EQ(found, 2);
    }
}

TEST_F(TitleTest, HeroNameFitsItsPanel) {
    struct Case {
        std::string name, shown;
        bool smaller;
    };
    // An empty name shows the default word, a short one stays at size 30, and a long one keeps its
    // whole text and gets a smaller font instead of being cut.
    const Case cases[] = {
        {"", "주인공", false},
        {"민지", "민지", false},
        {"아주아주아주아주긴이름을가진아이", "아주아주아주아주긴이름을가진아이", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Util::getInstance()->avatarName = c.name;
        StoryMainScene* title = open();
        Label* label = nameLabel(title);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), c.shown);
        EXPECT_LE(label->getFontSize(), 30);
        EXPECT_EQ(label->getFontSize() < 30, c.smaller);
        // The text may take the panel's 171 less 20 for the margins, which is 151, with one unit
        // allowed for rounding.
        EXPECT_LE(label->getContentSize().width, 171 - 20 + 1);
    }
}

TEST_F(TitleTest, AvatarWearsTheFacePhotoAndABrokenPhotoFallsBack) {
    // A face photo that is there but does not decode.
    const fs::path broken = sandbox / "broken.png";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before open() reads it.
    std::ofstream(broken) << "not a picture";
    UserDefault::getInstance()->setStringForKey("face_path_basic", broken.string());
    StoryMainScene* title = open();
    EXPECT_TRUE(harness->logged("cannot be read"));
    RegionAttachment* face = Util::getInstance()->faceAttachments[0];
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->getTexture(), nullptr);
    EXPECT_NE(face->getTexture()->getPath().find("story_face_basic.png"), std::string::npos);

    Node* panel = title->getHeroMenu()->getChildByTag(0)->getChildByTag(3);
    // The panel carries its avatar as an untyped user pointer; the cast cannot check it, so this
    // must stay in step with what the title stores there.
    auto* avatar = static_cast<SkeletonAnimation*>(panel->getUserData());
    ASSERT_NE(avatar, nullptr);
    Slot* slot = avatar->findSlot("face0");
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->getAttachment(), nullptr);
    EXPECT_EQ(slot->getAttachment()->getName(), "face");
    // The slot's data still names the attachment the face replaced, which is the reference for the
    // scale expected of the face.
    auto* placeholder = static_cast<RegionAttachment*>(avatar->getSkeleton()->getAttachment(
        slot->getData().index, slot->getData().attachmentName));
    auto* shown = static_cast<RegionAttachment*>(slot->getAttachment());
    EXPECT_FLOAT_EQ(shown->scaleY, placeholder->scaleY);
    const float s = placeholder->scaleY;
    // The offset is cut to a whole number. With a region 100 high, a scale of 0.75 gives 100 *
    // 0.25 = 25, while a scale of 1 or more gives half the height, 50.
    EXPECT_FLOAT_EQ(shown->regionOffsetY, s < 1 ? static_cast<int>(shown->regionHeight * (1 - s))
                                                : static_cast<int>(shown->regionHeight * 0.5f));
}

TEST_F(TitleTest, ReadButtonOpensThePages) {
    writePlainPages(3);
    open();
    harness->advance(2.2);
    harness->tap(512, 140);
    EXPECT_EQ(Util::getInstance()->currentMusicNo, 1);  // page 1 started at once
    harness->advance(3.1);
    StoryScene* page = shownPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getPageNo(), 1);
    ASSERT_NE(page->getNextPage(), nullptr);
    EXPECT_EQ(page->getNextPage()->getPageNo(), 2);
}

// A second finger on the hero box, lifted just after the read button emptied the caches: no
// name box is built from the frames that are gone, and nothing answers afterwards.
TEST_F(TitleTest, NothingAnswersOnceTheStoryStarts) {
    writePlainPages(3);
    StoryMainScene* title = open();
    harness->advance(2.2);
    const Vec2 hero = title->getHeroMenu()->getChildByTag(0)->getPosition();
    // Both fingers go down while the menus still answer. Finger 0 is lifted first and starts the
    // story, so the release of finger 1 reaches a title that is already leaving.
    harness->touchDown(0, 512, 140);
    harness->touchDown(1, hero.x, hero.y);
    harness->frames(1);
    harness->touchUp(0, 512, 140);
    harness->touchUp(1, hero.x, hero.y);
    EXPECT_TRUE(title->isStartingStory());
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(title->isNameHintOpen());
    // Fresh touches must be refused as well, not just the one begun before the start.
    harness->tap(hero.x, hero.y);
    harness->tap(60, 614 - 48);
    EXPECT_TRUE(boxes().empty());
    harness->advance(3.1);
    EXPECT_FALSE(harness->logged("missing frame"));
    ASSERT_NE(shownPage(), nullptr);
}

TEST_F(TitleTest, OnePageStoryPreparesNoNextPage) {
    // With a total of 1 there is no page 2 to build, so page 1 must come up with a null next page.
    writePlainPages(1);
    open();
    harness->advance(2.2);
    harness->tap(512, 140);
    harness->advance(3.1);
    ASSERT_NE(shownPage(), nullptr);
    EXPECT_EQ(shownPage()->getNextPage(), nullptr);
}

}  // namespace
