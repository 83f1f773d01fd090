/*
 * Builds a story's title page and leads from it either into the first page or out of the engine.
 * init loads sheets, texts and faces before the buttons and the avatar that draw on them, then
 * leaves the main menu disabled until playTitle runs two seconds later. Starting and exiting each
 * set a flag that the callbacks test first, so a second tap or key press during the way out does
 * nothing. Both ways out stop input before they empty the caches and the text table, because the
 * buttons and boxes build from these.
 */
#include "story/StoryMainScene.h"

#include <algorithm>
#include <cstdio>

#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "base/RefContainers.h"
#include "core/Action.h"
#include "core/Director.h"
#include "nodes/Animation.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"
#include "nodes/MenuItem.h"
#include "nodes/Scale9Sprite.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "common/Util.h"
#include "skeleton/SkeletonAnimation.h"
#include "skeleton/SkeletonData.h"
#include "story/StoryFace.h"
#include "story/StoryScene.h"
#include "widgets/MyMenuItem.h"

namespace pn {

namespace {
constexpr const char* kClick1 = "minigame_assets/sound/ui_base_1.mp3";
constexpr const char* kClick2 = "minigame_assets/sound/ui_base_2.mp3";
constexpr const char* kIntroMusic = "minigame_assets/sound/fairy_intro.mp3";
constexpr float kHeroWidth = 171, kHeroHeight = 275;
constexpr float kBackdropWidth = 2048;
constexpr uint8_t kDimmed = 150;

constexpr const char* kMainSheet = "minigame_assets/img_story_main.png";
constexpr const char* kIconSheet = "minigame_assets/img_icon.png";
constexpr const char* kBoxSheet = "minigame_assets/img_box.png";
constexpr const char* kTitlePicture = "main_title.png";  // in the story's folder
constexpr const char* kIconPicture = "main_icon.png";

// The scrolling backdrop of a story's title page.
std::string backdropFor(const std::string& contentKey) {
    // The key is searched for the word at any position: a key containing Aesop gives
    // fairy_intro1.png, any other key fairy_intro2.png.
    return std::string("minigame_assets/fairy_intro") +
           (contentKey.find("Aesop") != std::string::npos ? "1" : "2") + ".png";
}

// Goes from the users to the used: animations refer to sprite frames, and frames to textures.
// Nodes still on screen keep the textures they hold, but a later lookup by name finds nothing
// until the sheet is loaded again.
void clearCaches() {
    AnimationCache::getInstance()->removeAll();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
}

// Changes both pictures, so that the button keeps its dimmed or full look while it is pressed. A
// null sender or one of another type is left alone.
void setPicturesOpacity(Ref* sender, uint8_t opacity) {
    auto* item = dynamic_cast<MenuItemSprite*>(sender);
    if (!item) return;
    if (Node* n = item->getNormalImage()) n->setOpacity(opacity);
    if (Node* n = item->getSelectedImage()) n->setOpacity(opacity);
}
}  // namespace

Scene* StoryMainScene::createScene() {
    auto* scene = Scene::create();
    if (auto* layer = StoryMainScene::create()) scene->addChild(layer);
    return scene;
}

StoryMainScene::~StoryMainScene() {
    releaseTexts();
}

// Runs when the page is left and again from the destructor, so safeRelease has to leave texts null
// for the second call and for the test in text().
void StoryMainScene::releaseTexts() {
    safeRelease(texts);
}

std::string StoryMainScene::text(const std::string& key) const {
    return texts ? texts->get(key) : std::string();
}

// StoryScene calls this on the last page of a story to decode the title page's pictures early. The
// list has to follow what init loads: a picture missing here is simply decoded later, while the
// title page is being built.
std::vector<std::string> StoryMainScene::picturesFor(const std::string& contentKey) {
    const std::string storyPath = assetRoot() + contentKey + "/";
    return {backdropFor(contentKey), kMainSheet, kIconSheet, kBoxSheet, storyPath + kTitlePicture,
            storyPath + kIconPicture};
}

bool StoryMainScene::init() {
    if (!Layer::init()) return false;
    auto* director = Director::getInstance();
    winSize = director->getVisibleSize();
    Util* util = Util::getInstance();

    isNameToastOpen = isStarting = isExiting = false;
    // Music comes in after one second and the spoken title after two, when playTitle also opens
    // the main menu.
    scheduleOnce([this](float) { playBackground(); }, 1, "playBackground");

    auto* keyboard = EventListenerKeyboard::create();
    keyboard->onKeyReleased = [this](KeyCode key, Event*) { onKeyReleased(key); };
    // Tying the listener to this node lets stopInput silence it together with the menus, through
    // the pause for this target and its children.
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboard, this);

    auto* frames = SpriteFrameCache::getInstance();
    // The sheets go in before any button is made, since the box and badge pictures below are
    // looked up by frame name and not by file.
    frames->addSpriteFramesWithFile("minigame_assets/img_story_main.plist", kMainSheet);
    frames->addSpriteFramesWithFile("minigame_assets/img_icon.plist", kIconSheet);
    frames->addSpriteFramesWithFile("minigame_assets/img_box.plist", kBoxSheet);
    texts = readTextTable("minigame_assets/strings_story.xml");
    // This reference is the one releaseTexts gives back; the table would otherwise go with the
    // autorelease pool while the callbacks still need it.
    texts->retain();
    for (const auto& [k, v] : readTextTable("minigame_assets/strings_popup.xml")->values())
        texts->set(k, v);

    contentKey = UserDefault::getInstance()->getStringForKey(keys::kGameKey, "Kitoki03_03");
    storyPath = assetRoot() + contentKey + "/";
    log("storyPath === %s", storyPath.c_str());

    // Has to precede makeAvatar, which puts face 0 on the hero straight away.
    loadFaces();

    // Two copies of the backdrop scroll left without a seam, one picture width per 40 s.
    const std::string backdrop = backdropFor(contentKey);
    // With a width of 2048, the first copy goes from 0 to -2048 in 40 s, jumps by 4096 to 2048 and
    // is back at 0 after 80 s. The second goes from 2048 to -2048 in 80 s and jumps back. They
    // stay one width apart, so one follows directly on the other.
    for (int i = 0; i < 2; ++i) {
        Sprite* back = Sprite::create(backdrop);
        if (!back) break;
        const float w =
            back->getContentSize().width > 0 ? back->getContentSize().width : kBackdropWidth;
        if (back->getTexture()) back->getTexture()->setAntiAliasTexParameters();
        back->setAnchorPoint(Vec2(0, 0));
        back->setPosition(i == 0 ? 0 : w, 0);
        addChild(back, 0);
        if (i == 0) {
            back->runAction(RepeatForever::create(
                Sequence::create(MoveBy::create(40, Vec2(-w, 0)), MoveBy::create(0, Vec2(2 * w, 0)),
                                 MoveBy::create(40, Vec2(-w, 0)))));
        } else {
            back->runAction(RepeatForever::create(Sequence::create(
                MoveBy::create(80, Vec2(-2 * w, 0)), MoveBy::create(0, Vec2(2 * w, 0)))));
        }
    }

    mainMenu = Menu::create();
    mainMenu->setPosition(0, 0);
    addChild(mainMenu, 5);
    if (Sprite* title = Sprite::create(storyPath + kTitlePicture)) {
        title->setPosition(winSize.width / 2, 505);
        addChild(title, 2);
    }

    auto* narration = new MyMenuItem("narration.png", [this](Ref* s) { menuNarrationCallback(s); });
    narration->setPosition(964, winSize.height - 55);
    // The saved setting shows from the start; menuNarrationCallback then switches between this
    // dimmed look and full opacity.
    if (!util->narrationOn) setPicturesOpacity(narration, kDimmed);
    mainMenu->addChild(narration);

    auto* home = new MyMenuItem("home.png", [this](Ref* s) { menuHomeCallback(s); });
    home->setPosition(60, winSize.height - 48);
    mainMenu->addChild(home);

    // Makes one state of the read button: a 300 x 70 box with the label at its centre. Without the
    // box frame a plain node takes its place, so the button keeps its size and text.
    auto makeReadPicture = [this](float scale) -> Node* {
        Node* box = Scale9Sprite::createWithSpriteFrameName("box_1.png");
        if (!box) box = Node::create();
        box->setContentSize(Size(300, 70));
        if (Label* l = Label::createWithTTF(text("read_book"), kNameFont, 43, Size::ZERO,
                                            TextHAlignment::CENTER)) {
            l->setAnchorPoint(Vec2(0.5f, 0.5f));
            l->setPosition(150, 35);
            box->addChild(l);
        }
        box->setScale(scale);
        return box;
    };
    Node* readNormal = makeReadPicture(1);
    Node* readPressed = makeReadPicture(1.1f);
    auto* read =
        MenuItemSprite::create(readNormal, readPressed, [this](Ref* s) { menuStartCallback(s); });
    // Both pictures grow about the button's centre.
    for (Node* n : {readNormal, readPressed}) {
        n->setAnchorPoint(Vec2(0.5f, 0.5f));
        n->setPosition(150, 35);
    }
    read->setPosition(512, 140);
    mainMenu->addChild(read);

    heroMenu = Menu::create();
    heroMenu->setPosition(0, 0);
    addChild(heroMenu, 5);
    Sprite* icon = Sprite::create(storyPath + kIconPicture);
    // An empty sprite has width 0, which the layout below accepts: the hero box then stands at 512
    // + 10 = 522.
    if (!icon) icon = Sprite::create();
    icon->setScale(1);
    addChild(icon, 2);
    const float iconWidth = icon->getContentSize().width;

    // This one story has no hero box, so its icon stands alone in the middle.
    if (contentKey != "Talmud_friendly") {
        auto* hero = MenuItem::create([this](Ref* s) { menuChangeHeroCallback(s); });
        // The tag is the hero's number, by which makeAvatar looks the box up.
        hero->setTag(0);
        hero->setContentSize(Size(kHeroWidth, kHeroHeight));
        // Icon, a gap of 20 and the hero box are centred together on x = 512. With an icon 300
        // wide the hero's centre is 512 + 160 = 672 and the icon's, set further down, 672 - 85.5 -
        // 20 - 150 = 416.5. The pair then reaches from 266.5 to 757.5.
        hero->setPosition(512 + (iconWidth + 20) / 2, 340);
        Node* panel = Scale9Sprite::createWithSpriteFrameName("box_1.png");
        if (!panel) {
            panel = Node::create();
            panel->setAnchorPoint(Vec2(0.5f, 0.5f));
        }
        panel->setContentSize(Size(kHeroWidth, kHeroHeight));
        panel->setPosition(kHeroWidth / 2, kHeroHeight / 2);
        hero->addChild(panel, 0, kHeroPanelTag);
        heroMenu->addChild(hero);

        if (Sprite* body = Sprite::createWithSpriteFrameName("body_box.png")) {
            body->setPosition(85.5f, 155);
            // Only the name label carries tag 0 on the panel.
            panel->addChild(body, 2, -1);
        }
        Label* name =
            Label::createWithTTF("", kNameFont, kNameSize, Size::ZERO, TextHAlignment::CENTER);
        if (name) {
            // Dark on the light panel, so that the name reads.
            name->setTextColor(Color4B(90, 60, 30, 255));
            name->setPosition(kHeroWidth / 2, 23);
            panel->addChild(name, 2, kNameLabelTag);
        }
        if (Sprite* badge = Sprite::createWithSpriteFrameName("hero.png")) {
            badge->setAnchorPoint(Vec2(0, 1));
            badge->setPosition(0, kHeroHeight);
            panel->addChild(badge, 4, -1);
        }
        // Comes after the panel and the label are in the tree, because makeAvatar finds both by
        // tag.
        makeAvatar(0);
        icon->setPosition(hero->getPositionX() - kHeroWidth / 2 - 20 - iconWidth / 2, 340);
    } else {
        icon->setPosition(winSize.width / 2, 340);
    }

    mainMenu->setEnabled(false);
    scheduleOnce([this](float) { playTitle(); }, 2, "playTitle");
    return true;
}

// Fills Util's five face places from the saved photo paths. Where neither the photo nor the
// default can be loaded, or no region can be made, the entry keeps what it held before, which may
// be null; putFace reports such a face as not loaded.
void StoryMainScene::loadFaces() {
    Util* util = Util::getInstance();
    auto* ud = UserDefault::getInstance();
    auto* textures = TextureCache::getInstance();
    for (size_t i = 0; i < 5; ++i) {
        std::string path = ud->getStringForKey(keys::kFacePathKeys[i], keys::kFacePathDefaults[i]);
        Texture2D* texture = textures->addImage(path);
        if (!texture && path != keys::kFacePathDefaults[i]) {
            // A photo that is there but cannot be decoded: the default face stands in.
            log("face photo %s cannot be read; using %s", path.c_str(), keys::kFacePathDefaults[i]);
            path = keys::kFacePathDefaults[i];
            texture = textures->addImage(path);
        }
        if (!texture) {
            log("no face picture for face %zu", i);
            continue;
        }
        RegionAttachment* face = util->regionWithTexture2d(texture, path);
        if (!face) continue;
        // The attachment keeps its texture alive across the cache clears below.
        if (util->faceAttachments[i]) util->faceAttachments[i]->release();
        util->faceAttachments[i] = face;
    }
}

// Replaces the avatar in hero box `index` and writes the child's name under it. A skeleton that
// cannot be loaded leaves the box without an avatar, but the name is still set.
void StoryMainScene::makeAvatar(int index) {
    auto* hero = heroMenu ? heroMenu->getChildByTag(index) : nullptr;
    Node* panel = hero ? hero->getChildByTag(kHeroPanelTag) : nullptr;
    if (!panel) {
        log("makeAvatar: no hero box %d", index);
        return;
    }
    // The panel's user data points at the current avatar without owning it, so it is cleared as
    // soon as that node is removed.
    if (auto* old = static_cast<Node*>(panel->getUserData())) {
        old->removeFromParent();
        panel->setUserData(nullptr);
    }
    const Size ps = panel->getContentSize();

    char json[512], atlas[512];
    snprintf(json, sizeof json, "%schar_%d.json", storyPath.c_str(), index);
    snprintf(atlas, sizeof atlas, "%schar_%d.atlas", storyPath.c_str(), index);
    log("json === %s", json);
    if (auto* avatar = SkeletonAnimation::createWithJsonFile(json, atlas, 1)) {
        avatar->setPosition(ps.width / 2, 55);
        avatar->setAnimation(0, "stand", true);
        panel->setUserData(avatar);
        panel->addChild(avatar, 3, -1);
        story::putFace(avatar, "face0", 0);
    }

    if (auto* name = dynamic_cast<Label*>(panel->getChildByTag(kNameLabelTag))) {
        const std::string& avatarName = Util::getInstance()->avatarName;
        // Back to full size before measuring; otherwise a name set after a longer one would be
        // fitted from the already reduced size.
        name->setFontSize(kNameSize);
        name->setString(avatarName.empty() ? text("avatarName") : avatarName);
        name->setPosition(ps.width / 2, 23);
        const float w = name->getContentSize().width;
        if (w > 0) {
            // The name gets the panel's width less 10 on either side. On a panel of 171, a name
            // 302 wide gives 151 / 302 = 0.5 and so size 15; a name that fits keeps 30.
            const float fit = std::min(1.0f, (ps.width - 20) / w);
            const int size = std::min(kNameSize, static_cast<int>(kNameSize * fit));
            name->setFontSize(static_cast<float>(std::max(1, size)));
        }
    }
}

void StoryMainScene::playBackground() {
    if (Util::getInstance()->soundOn)
        SimpleAudioEngine::getInstance()->playBackgroundMusic(kIntroMusic, true);
}

void StoryMainScene::playTitle() {
    SimpleAudioEngine::getInstance()->playEffect(storyPath + "title.mp3");
    // The timer may fire after the child has already chosen to leave, and the menu must then stay
    // disabled.
    if (mainMenu && !isStarting && !isExiting) mainMenu->setEnabled(true);
}

void StoryMainScene::menuNarrationCallback(Ref* sender) {
    SimpleAudioEngine::getInstance()->playEffect(kClick1);
    Util* util = Util::getInstance();
    // Reads the switch before it is flipped below: narration that is on now is about to go off, so
    // the button dims.
    setPicturesOpacity(sender, util->narrationOn ? kDimmed : 255);
    util->narrationOn = !util->narrationOn;
    auto* ud = UserDefault::getInstance();
    ud->setBoolForKey(keys::kIsNarration, util->narrationOn);
    ud->flush();
}

void StoryMainScene::menuHomeCallback(Ref*) {
    if (isStarting || isExiting) return;
    SimpleAudioEngine::getInstance()->playEffect(kClick2);
    // The first label is button 0 and the second button 1; clickedButtonAtIndex leaves the story
    // on 1 alone.
    auto* box =
        new ToastBox(text("confirm_exit").c_str(), text("cancel").c_str(), text("confirm").c_str());
    box->delegate = this;
    addChild(box, 100);
}

void StoryMainScene::menuChangeHeroCallback(Ref*) {
    if (isStarting || isExiting) return;
    auto* box = new ToastBox(text("changeName").c_str(), text("confirm").c_str(), "");
    box->delegate = this;
    box->setName("toast");
    box->setTag(kNameToastTag);
    addChild(box, 8999999);
    isNameToastOpen = true;
}

void StoryMainScene::clickedButtonAtIndex(ToastBox* box, int index) {
    // Both boxes report here and the tag tells them apart. The name box has one button and asks
    // nothing, so closing it just clears the flag.
    if (box && box->getTag() == kNameToastTag) {
        isNameToastOpen = false;
        return;
    }
    if (index == 1) exitStory();
}

void StoryMainScene::menuStartCallback(Ref*) {
    if (isStarting || isExiting) return;
    isStarting = true;
    SimpleAudioEngine::getInstance()->playEffect(kClick1);
    // No page has a negative music number that starts music, so -1 makes startScene play the first
    // page's music even if an earlier visit ended on the same number.
    Util::getInstance()->currentMusicNo = -1;
    stopInput();
    releaseTexts();
    clearCaches();

    auto* frames = SpriteFrameCache::getInstance();
    // The caches were emptied just above, so the sheets the pages need are loaded anew.
    frames->addSpriteFramesWithFile("minigame_assets/img_icon.plist", kIconSheet);
    frames->addSpriteFramesWithFile("minigame_assets/img_effect.plist",
                                    "minigame_assets/img_effect.png");
    std::vector<SpriteFrame*> stars;
    for (int i = 0; i < 10; ++i) {
        char name[32];
        snprintf(name, sizeof name, "effectStar%d.png", i);
        // A missing star frame is left out and the animation gets shorter. All ten at 0.05 s each
        // make half a second.
        if (SpriteFrame* f = frames->getSpriteFrameByName(name)) stars.push_back(f);
    }
    AnimationCache::getInstance()->addAnimation(Animation::createWithSpriteFrames(stars, 0.05f),
                                                "effect_anim");

    StoryScene* first = StoryScene::create(1);
    // A one-page story has no page to prepare.
    if (first->getPageCount() > 1) first->setNextPage(StoryScene::create(2));
    auto* scene = Scene::create();
    scene->addChild(first);
    first->startScene();
    Director::getInstance()->replaceScene(TransitionFade::create(3, scene));
}

void StoryMainScene::stopInput() {
    if (mainMenu) mainMenu->setEnabled(false);
    if (heroMenu) heroMenu->setEnabled(false);
    // Also the open boxes and touches already under way on other buttons.
    Director::getInstance()->getEventDispatcher()->pauseEventListenersForTarget(this, true);
}

// The back key has three meanings: it closes an open name box, answers an open leave question, or,
// with no box open, asks that question.
void StoryMainScene::onKeyReleased(KeyCode key) {
    if (isStarting || isExiting || key != KeyCode::KEY_BACK) return;
    Util* util = Util::getInstance();
    if (isNameToastOpen) {
        // The hint closes; the box is gone, so nothing below may use it.
        isNameToastOpen = false;
        if (Node* box = getChildByName("toast")) {
            if (util->activeToast == box) util->activeToast = nullptr;
            box->removeFromParent();
        }
        util->activeToast = nullptr;
        return;
    }
    if (!util->activeToast) {
        menuHomeCallback(nullptr);
        return;
    }
    // The back key answers the leave question with "cancel".
    ToastBox* box = util->activeToast;
    // Held until the end, because removing the box from its parent may drop the last other
    // reference to it.
    box->retain();
    util->activeToast = nullptr;
    clickedButtonAtIndex(box, 0);
    box->removeFromParent();
    box->release();
}

void StoryMainScene::exitStory() {
    if (isExiting) return;
    isExiting = true;
    // The face attachments hold their textures, so the cache can go.
    stopInput();
    clearCaches();
    releaseTexts();
    auto* audio = SimpleAudioEngine::getInstance();
    audio->stopAllEffects();
    audio->stopBackgroundMusic();
    Director::getInstance()->end();
}

}  // namespace pn
