// Building a page, its sounds, the page flow, the panel and leaving. The touch interactions and
// scripted animation are in StoryTouch.cpp.
// Sections, in order:
//   helpers               stopping the actions under a node; the pictures a page shows
//   construction          the page object, its teardown and the page after it
//   building the page     background, weather, characters, props and panel from the page file
//   sounds and page flow  start, narration, the sound check and the turn to another page
//   panel                 the option panel, its page table and the back key
//   leaving               leaving the story, stopping input, the last teardown
#include "story/StoryScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/AudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Scheduler.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"
#include "nodes/MenuItem.h"
#include "nodes/ParticleSystem.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"
#include "common/Util.h"
#include "skeleton/SkeletonAnimation.h"
#include "skeleton/SkeletonAtlas.h"
#include "story/StoryFace.h"
#include "story/StoryMainScene.h"
#include "story/StorySceneInternal.h"
#include "widgets/MyMenuItem.h"

namespace pn {

using story::kMinDuration;

// --- helpers -----------------------------------------------------------------------------------

namespace {
// Goes down the whole tree, whereas destroy reaches the page's children and those of the back
// layer. leaveStory needs this to stop what runs deeper down.
void stopActionsBelow(Node* root) {
    root->stopAllActions();
    for (Node* child : root->getChildren())
        stopActionsBelow(child);
}

constexpr const char* kClick1 = "minigame_assets/sound/ui_base_1.mp3";
constexpr const char* kClick2 = "minigame_assets/sound/ui_base_2.mp3";
// Height of the panel strip and also the distance the closed panel is pushed up, which puts the
// strip just above the top edge.
constexpr float kPanelHeight = 100;
constexpr float kTableWidth = 824;
constexpr float kCellWidth = 128, kCellHeight = 80;
constexpr int kThumbTag = 10, kNumberTag = 11;
constexpr int kShieldCount = 8;
constexpr const char* kIconSheet = "minigame_assets/img_icon.png";
constexpr const char* kDarkPicture = "minigame_assets/dark_back.png";
constexpr const char* kRainPicture = "rain.png";
constexpr const char* kSnowPicture = "snow.png";

// The pictures a page is built from, for decoding them ahead: its background, its skeletons'
// atlas pages, its props, its weather, and what every page shows.
std::vector<std::string> picturesOfPage(const std::string& storyPath, int pageNo, float height) {
    // Reads the page file without building the page. The choices below have to follow
    // buildBackground, buildWeather, buildCharacters and buildProps; a picture left out is decoded
    // during the page turn instead.
    story::PageData page = story::readPage(storyPath, pageNo, height);
    std::vector<std::string> files{storyPath + "story_thumb.png", kIconSheet, kDarkPicture};
    if (!page.back.empty()) files.push_back(storyPath + page.back);
    if (page.weather == 1) files.push_back(kRainPicture);
    if (page.weather >= 2 && page.weather <= 4) files.push_back(kSnowPicture);
    auto skeleton = [&](const std::string& name) {
        for (const std::string& f : Atlas::pageFiles(storyPath + name + ".atlas"))
            files.push_back(f);
    };
    if (page.show.present) skeleton(page.show.name);
    for (const story::CharacterData& c : page.characters)
        skeleton(c.name);
    for (const story::PropData& p : page.props)
        files.push_back(storyPath + p.name);
    return files;
}
}  // namespace

// --- construction ------------------------------------------------------------------------------

StoryScene::StoryScene(int no) : pageNo(no) {
    // The whole page is built in the constructor, but nothing sounds and no narration is timed
    // until startScene. A page can therefore wait, finished, as another page's nextPage.
    build();
}

StoryScene* StoryScene::create(int no) {
    auto* page = new StoryScene(no);
    page->autorelease();
    return page;
}

StoryScene::~StoryScene() {
    *alive = false;
    safeRelease(nextPage);
}

// Keeps one reference to the prepared page and gives it back when another page or null takes its
// place. The new page is retained before the old one is released, so a page that the old one keeps
// alive survives the change.
void StoryScene::setNextPage(StoryScene* next) {
    if (next == nextPage) return;
    safeRetain(next);
    safeRelease(nextPage);
    nextPage = next;
}

// --- building the page -------------------------------------------------------------------------

void StoryScene::build() {
    Layer::init();
    auto* director = Director::getInstance();
    winSize = director->getVisibleSize();
    // The rain takes its drop positions from lrand48, so the seed is set before gameSchedule can
    // run.
    Clock::seedRandom();

    auto* keyboard = EventListenerKeyboard::create();
    keyboard->onKeyReleased = [this](KeyCode key, Event*) { onKeyReleased(key); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboard, this);
    auto* touch = EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    // Returning false leaves the touch to other listeners; returning true claims it, and its moves
    // and end then come here. Just the finger with id 0 is followed, so a second finger cannot
    // disturb a swipe or a drag.
    touch->onTouchBegan = [this](Touch* t, Event*) {
        if (isLeaving) return false;
        const Vec2 p = t->getLocation();
        // While the panel is open its strip belongs to the thumbnail table.
        if (isPanelShown && p.y > winSize.height - kPanelHeight) return false;
        if (!bgTouchEnabled || t->getID() != 0) return false;
        if (!touchStart()) return false;
        myTouchBegan(p);
        // gameSchedule adds up the time from here while isTouching is set, and the move handler
        // uses it to judge how fast the finger travels.
        touchElapsed = 0;
        touchStartPos = p;
        isTouching = true;
        return true;
    };
    touch->onTouchMoved = [this](Touch* t, Event*) {
        if (isLeaving) return;
        const Vec2 p = t->getLocation();
        const float d = std::fabs(p.x - touchStartPos.x);
        const bool inStrip = isPanelShown && p.y > winSize.height - kPanelHeight;
        // A swipe turns the page if nothing is held, the finger is off the open panel, and it has
        // gone far enough fast enough. Speed is measured as seconds per point: 0.3 s over 200
        // points is 0.0015. The distance test stands before the division, so a finger that has not
        // moved sideways does not divide by zero.
        if (grabIndex < 0 && !inStrip && d > kSwipeDistance &&
            touchElapsed / d < kSwipeSecondsPerPoint) {
            if (p.x < touchStartPos.x) {
                // Moving left goes forward, past the last page too, where nextScene leaves the
                // story. Moving right on page 1 does nothing.
                nextScene(pageNo + 1);
            } else if (pageNo > 1) {
                nextScene(pageNo - 1);
            }
            return;
        }
        myTouchMoved(p);
    };
    touch->onTouchEnded = [this](Touch* t, Event*) { onTouchEndedOrCancelled(t); };
    touch->onTouchCancelled = [this](Touch* t, Event*) { onTouchEndedOrCancelled(t); };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch, this);

    // Story music and narration always sound; only the interface clicks follow the switch.
    Util* util = Util::getInstance();
    if (!util->soundOn) {
        SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(0.8f);
        SimpleAudioEngine::getInstance()->setEffectsVolume(1.0f);
    }

    isExiting = touchLock = isTouching = isDark = isRaining = isLeaving = isPanelShown = false;
    bgTouchEnabled = true;
    // A negative value means that nothing is being dragged, which the swipe test above relies on.
    grabIndex = -2;
    backMode = 0;
    effectIds.clear();

    const std::string key =
        UserDefault::getInstance()->getStringForKey(keys::kGameKey, "Kitoki03_03");
    storyPath = assetRoot() + key + "/";
    log("storyPath === %s", storyPath.c_str());
    // The panel's table looks up its thumbnails by frame name, so this sheet must be loaded before
    // buildPanel fills the table.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(storyPath + "story_thumb.plist",
                                                             storyPath + "story_thumb.png");
    // The panel's buttons come from the icon sheet; a page opened on its own loads it too.
    if (!SpriteFrameCache::getInstance()->findSpriteFrame("option.png"))
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("minigame_assets/img_icon.plist",
                                                                 kIconSheet);
    // Everything below builds from this data. The page count comes from it as well, and the
    // panel's table and the check for the last page need it.
    page = story::readPage(storyPath, pageNo, winSize.height);
    pageCount = page.total;
    musicNo = page.music;
    pageEffect = page.effect;
    pageEffectOnce = page.effectOnce;

    TTFConfig caption(kFont, 36, 5);
    textLabel =
        Label::createWithTTF(caption, page.hasText ? page.text : "", TextHAlignment::CENTER);
    if (textLabel) {
        textLabel->enableOutline(Color4B::BLACK, 5);
        textLabel->enableShadow(Color4B(0, 0, 0, 255), Size(0, -3), 1);
        textLabel->setScaleX(0.9f);
        textLabel->setPosition(winSize.width / 2, 80);
        addChild(textLabel, 110);
    } else {
        log("page %d: no caption (font %s)", pageNo, kFont);
    }

    // The background goes first: it creates backLayer and sets backSize, which the weather, the
    // characters and the props use.
    buildBackground();
    buildWeather();
    buildCharacters();
    buildProps();
    touchRegions = page.touches;

    darkOverlay = loadPicture(kDarkPicture);
    darkOverlay->setPosition(winSize.width / 2, winSize.height / 2);
    // Starts fully transparent. At level 98 the overlay covers the scene but stays under the panel
    // at 100 and the caption at 110.
    darkOverlay->setOpacity(0);
    addChild(darkOverlay, 98);

    buildPanel();
    setNextPage(nullptr);
    // The next page is built when the page before this one turns to this one; its pictures
    // are decoded meanwhile, so that the turn does not wait for them.
    // The last page leads back to the title page.
    if (pageNo < pageCount)
        TextureCache::getInstance()->prefetch(
            picturesOfPage(storyPath, pageNo + 1, winSize.height));
    else
        TextureCache::getInstance()->prefetch(StoryMainScene::picturesFor(
            UserDefault::getInstance()->getStringForKey(keys::kGameKey, "Kitoki03_03")));
}

// The callers use the result without testing it, so this must go on returning a sprite even when
// the file cannot be read.
Sprite* StoryScene::loadPicture(const std::string& path) {
    if (Sprite* s = Sprite::create(path)) return s;
    // A page goes on without the picture: an empty stand-in keeps every member in place.
    log("can not open file %s", path.c_str());
    Sprite* s = Sprite::create();
    return s;
}

// A node with z 0 joins the back layer, at `backZ` within it, and so takes part in the
// background's zoom. With any other z it hangs on the page itself and keeps its size while the
// background grows.
void StoryScene::addToPage(Node* node, int z, int backZ) {
    if (z == 0)
        backLayer->addChild(node, backZ);
    else
        addChild(node, z);
}

// Sets up the back layer and its picture according to the page's background mode. Modes 1 and 2
// scroll sideways without end, 4 and 5 vertically; 3, 6 and 7 place the picture at an edge and
// note a backMode; any other value centres it.
void StoryScene::buildBackground() {
    const float w = winSize.width, h = winSize.height;
    backLayer = Node::create();
    backLayer->setContentSize(winSize);
    // Anchored and placed at the centre, so that the zoom at the end of this method grows about
    // the middle of the window.
    backLayer->setAnchorPoint(Vec2(0.5f, 0.5f));
    backLayer->setPosition(w / 2, h / 2);
    addChild(backLayer, 1);

    backPicture = loadPicture(storyPath + page.back);
    // A picture that could not be read counts as large as the window. The scrolling distances and
    // the props' speed are worked out from this size.
    if (backPicture->getContentSize().width <= 0 || backPicture->getContentSize().height <= 0)
        backPicture->setContentSize(winSize);
    backSize = backPicture->getContentSize();
    const float W = backSize.width, Hp = backSize.height;
    backLayer->addChild(backPicture, 0, -2);

    auto copyOfBack = [this]() {
        Sprite* copy = backPicture->getTexture()
                           ? Sprite::createWithTexture(backPicture->getTexture())
                           : Sprite::create();
        // Without a texture the copy takes the size noted above, so it lines up with the picture
        // as it would otherwise.
        if (!copy->getTexture()) copy->setContentSize(backSize);
        return copy;
    };
    // Scrolls two pictures that stand `by` apart. With by = (2000, 0) and t = 10, the first goes
    // 2000 left in 10 s, jumps 4000 right and is back at its start after 20 s. The second goes
    // 4000 left in those 20 s and then jumps back. Both have the same speed and period, so the
    // distance between them closes no gap and opens none.
    auto loop = [](Node* first, Node* second, const Vec2& by, float t) {
        first->runAction(RepeatForever::create(Sequence::create(
            MoveBy::create(t, -by), MoveBy::create(0, by * 2), MoveBy::create(t, -by))));
        second->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(2 * t, -by * 2), MoveBy::create(0, by * 2))));
    };

    const int mode = page.backVar;
    // These modes get a still copy at the lower left, one level below, which shows wherever the
    // placed or moving picture leaves the layer uncovered.
    if (mode >= 3 && mode <= 7) {
        Sprite* under = copyOfBack();
        under->setAnchorPoint(Vec2(0, 0));
        under->setPosition(0, 0);
        backLayer->addChild(under, -1, -4);
    }
    switch (mode) {
        case 1:
        case 2: {
            // Puts the picture's right edge on the window's right edge. With a window of 1024 and
            // a picture of 2048 the centre is 512 - 512 = 0, so the picture reaches from -1024 to
            // 1024.
            const float x = w / 2 - (W - w) / 2;
            backPicture->setPosition(x, h / 2);
            Sprite* copy = copyOfBack();
            // The copy waits on the side the scroll comes from: on the right in mode 1, which
            // moves left, and on the left in mode 2, which moves right.
            copy->setPosition(mode == 1 ? x + W : x - W, h / 2);
            backLayer->addChild(copy, 0, -3);
            // A time of zero or less in the page file is raised to kMinDuration, so the scroll has
            // a usable duration.
            const float t = std::max(kMinDuration, page.backSpeed);
            loop(backPicture, copy, Vec2(mode == 1 ? W : -W, 0), t);
            break;
        }
        case 3:
            backPicture->setAnchorPoint(Vec2(0, 0));
            backPicture->setPosition(w - W, 0);
            backMode = 1;
            break;
        case 4:
        case 5: {
            backPicture->setAnchorPoint(Vec2(0, 0));
            backPicture->setPosition(0, 0);
            Sprite* copy = copyOfBack();
            copy->setAnchorPoint(Vec2(0, 0));
            // In mode 4 the copy stands above and both pictures move down; in mode 5 it stands
            // below and both move up.
            copy->setPosition(0, mode == 4 ? Hp : -Hp);
            backLayer->addChild(copy, 0, -3);
            const float t = std::max(kMinDuration, page.backTime);
            loop(backPicture, copy, Vec2(0, mode == 4 ? Hp : -Hp), t);
            break;
        }
        case 6:
            backPicture->setAnchorPoint(Vec2(0, 0));
            backPicture->setPosition(0, 0);
            backMode = 2;
            break;
        case 7:
            backPicture->setAnchorPoint(Vec2(0, 0));
            // Lines up the top edges of picture and window; a picture taller than the window hangs
            // out below.
            backPicture->setPosition(0, h - Hp);
            backMode = 3;
            break;
        default:
            backPicture->setPosition(w / 2, h / 2);
            break;
    }
    backTime = page.backTime;

    // The zoom works on the whole layer, and so also on the characters and props placed there with
    // z 0. The jumps run during the same time, 10 points high, and end where they began because
    // their displacement is zero.
    if (page.hasBackZoom) {
        FiniteTimeAction* zoom = ScaleTo::create(page.backZoomTime, page.backZoom);
        if (page.backZoomJump > 0)
            zoom = Spawn::create(
                zoom, JumpBy::create(page.backZoomTime, Vec2::ZERO, 10, page.backZoomJump));
        backLayer->runAction(zoom);
    }
}

// Weather 1 is rain, which gameSchedule feeds drop by drop; 2 is slow snow; 3 and 4 are driven
// snow from the right and from the left. Each kind comes in two layers, one in the back layer and
// one in front of the scene. Other values give no weather.
void StoryScene::buildWeather() {
    const float w = winSize.width, h = winSize.height;
    if (page.weather == 1) {
        // A larger value means denser rain: 900 gives (1000 - 900) / 1000 = 0.1 s between drops.
        // From 1000 upwards the interval is zero or negative, and gameSchedule then adds drops on
        // each frame.
        rainInterval = page.hasWeatherVar ? (1000.0f - page.weatherVar) / 1000.0f : 0.01f;
        backRain = SpriteBatchNode::create(kRainPicture, 29);
        frontRain = SpriteBatchNode::create(kRainPicture, 29);
        if (backRain && frontRain) {
            backLayer->addChild(backRain, 0);
            addChild(frontRain, 98);
            isRaining = true;
            rainTimer = 0;
        } else {
            log("can not open file %s", kRainPicture);
            backRain = frontRain = nullptr;
        }
        return;
    }
    if (page.weather < 2 || page.weather > 4) return;
    // At least one particle, whatever the page file says. The front layer gets half as many, so
    // the usual 100 behind go with 50 in front.
    const int count = std::max(1, page.hasWeatherVar ? page.weatherVar : 100);
    const float bw = backSize.width, bh = backSize.height;
    for (int front = 0; front < 2; ++front) {
        const int n = front ? std::max(1, count / 2) : count;
        ParticleSnow* snow = ParticleSnow::createWithTotalParticles(n);
        if (!snow) continue;
        snow->setTexture(kSnowPicture);
        snow->setGravity(Vec2(0, -10));
        snow->setPositionType(ParticleSystem::PositionType::GROUPED);
        snow->setStartColor(Color4F(0.9f, 0.9f, 0.9f, 1));
        snow->setStartColorVar(Color4F(0, 0, 0.1f, 0));
        snow->setLifeVar(1);
        snow->setStartSize(front ? 30 : 25);
        if (page.weather == 2) {
            snow->setLife(5);
            snow->setSpeed(100);
            snow->setSpeedVar(50);
        } else {
            snow->setLife(3);
            snow->setSpeed(1000);
            snow->setSpeedVar(500);
            const bool fromRight = page.weather == 3;
            snow->setRotation(fromRight ? 90 : -90);
            if (front)
                snow->setPosition(fromRight ? w : 0, h / 2);
            else
                snow->setPosition(fromRight ? bw + (bw - w) / 2 : -(bw - w) / 2, bh / 2);
        }
        // One full set of particles per lifetime keeps about n in the air: 100 flakes living 5 s
        // need 20 a second.
        snow->setEmissionRate(static_cast<float>(n) / snow->getLife());
        if (front)
            addChild(snow, 98);
        else
            backLayer->addChild(snow, 0);
    }
}

// Loads the show skeleton, which stays hidden until it is played, and the page's characters with
// their listeners, first animation, run and drag data. A skeleton that cannot be loaded is left
// out and the page goes on without it.
void StoryScene::buildCharacters() {
    const std::string faceSlot = "face0_0";
    if (page.show.present) {
        const std::string stem = storyPath + page.show.name;
        showSkeleton = SkeletonAnimation::createWithJsonFile(stem + ".json", stem + ".atlas", 1);
        if (showSkeleton) {
            showSkeleton->setPosition(page.show.pos);
            showSkeleton->setVisible(false);
            showSkeleton->setTag(0);
            SkeletonAnimation* show = showSkeleton;
            // The tag counts the animations that have still to end. With a tag of 2 the first end
            // leaves 1 and the skeleton visible; the second brings 0 and hides it. The lower bound
            // keeps an extra end from making the count negative.
            show->setEndListener([show](TrackEntry*) {
                show->setTag(std::max(0, show->getTag() - 1));
                if (show->getTag() == 0) show->setVisible(false);
            });
            addToPage(show, page.show.z, 1);
        }
    }
    for (const story::CharacterData& d : page.characters) {
        const std::string stem = storyPath + d.name;
        SkeletonAnimation* c =
            SkeletonAnimation::createWithJsonFile(stem + ".json", stem + ".atlas", 1);
        if (!c) {
            log("character %s skipped: its skeleton cannot be loaded", d.name.c_str());
            continue;
        }
        auto* info = new CharacterInfo();
        info->data = d;
        info->first = d.first;
        info->second = d.second;
        info->effect = d.effect;
        // Looked up once here. Without this check, putFace would log a missing slot at each
        // animation start of a character that has no face.
        info->hasFace = c->findSlot(faceSlot) != nullptr;
        c->setUserObject(info);
        // The skeleton now holds the info as its user object, so the reference from new is given
        // back. The listeners below keep a bare pointer to it and rely on that object staying
        // attached.
        info->release();

        c->setPosition(d.pos);
        addToPage(c, d.z, 1);
        // Each animation begins with the basic face, so an expression set by an event in the one
        // before does not carry over.
        c->setStartListener([c, info, faceSlot](TrackEntry*) {
            if (info->hasFace) story::putFace(c, faceSlot, 0);
        });
        // The event's whole number is the face to show. putFace logs and refuses values outside 0
        // to 4, so other events leave the face as it is.
        c->setEventListener([c, info, faceSlot](TrackEntry*, SkeletonEvent* e) {
            if (info->hasFace && e) story::putFace(c, faceSlot, e->getIntValue());
        });
        // Marks the character idle, tag 0, once an animation has ended. BusyThenIdle also returns
        // it to the setup pose, but just after a busy one, tag 1. The mode is read at the time of
        // the end, so changing info->endHandling later still takes effect.
        c->setEndListener([c, info](TrackEntry*) {
            switch (info->endHandling) {
                case EndHandling::BusyThenIdle:
                    if (c->getTag() == 1) c->setToSetupPose();
                    c->setTag(0);
                    break;
                case EndHandling::AlwaysIdle:
                    c->setTag(0);
                    break;
                case EndHandling::None:
                    break;
            }
        });

        // A negative count loops the first animation without end. Otherwise it is played once and
        // queued for the rest: 3 gives three plays in all, while 0 and 1 both give one.
        if (d.firstVar < 0) {
            c->setAnimation(0, d.first, true);
        } else {
            c->setAnimation(0, d.first, false);
            for (int i = 1; i < d.firstVar; ++i)
                c->addAnimation(0, d.first, false);
        }

        if (d.hasRun) {
            // The character starts away from its place and runs to it. With a place of (500, 200)
            // and an offset of (600, 0) it starts at x = 1100, and the move by -600 brings it to
            // 500.
            const Vec2 start = d.pos + d.runOffset;
            c->setPosition(start);
            if (d.repeat) {
                // After each run the zero-length move puts the character back at the start, and
                // the delay is waited out again.
                c->runAction(RepeatForever::create(Sequence::create(
                    DelayTime::create(d.runDelay), MoveBy::create(d.runTime, -d.runOffset),
                    MoveBy::create(0, d.runOffset))));
            } else {
                std::vector<FiniteTimeAction*> steps;
                steps.push_back(DelayTime::create(d.runDelay));
                if (d.hasRunEffect) {
                    // Copied, so that the callback owns its text and does not depend on the page
                    // data.
                    const std::string effect = d.runEffect;
                    steps.push_back(CallFunc::create([this, effect] { playRunSound(effect); }));
                }
                steps.push_back(MoveBy::create(d.runTime, -d.runOffset));
                // Runs once the character has arrived; a repeated run has no such step because it
                // does not finish.
                steps.push_back(CallFunc::create([this, c] { endAnimation(c); }));
                c->runAction(Sequence::create(steps));
            }
            // A tag of -1 marks a character that has a run, as distinct from idle, 0, and busy, 1.
            c->setTag(-1);
        } else {
            c->setTag(0);
            if (d.secondVar != 1 && d.secondVar != 3) info->endHandling = EndHandling::BusyThenIdle;
        }
        characters.pushBack(c);
        if (d.hasMove) nextMoveAnimation(c);
        if (d.hasDrag) {
            // draggables and dragInfos belong together by index: entry n of one describes entry n
            // of the other. Add to both or to neither; buildProps continues the same lists after
            // the characters.
            draggables.pushBack(c);
            dragInfos.push_back(d.drag);
        }
    }
}

// Places the page's props and starts their movement. `action` and `motion` are chosen
// independently, so a prop may have one of each running at the same time.
void StoryScene::buildProps() {
    for (const story::PropData& d : page.props) {
        Sprite* p = loadPicture(storyPath + d.name);
        p->setPosition(d.pos);
        addToPage(p, d.z, 6);
        const Size s = p->getContentSize();
        // A second picture for actions that scroll without a gap. It goes to the same level as the
        // prop but not into `props` or the drag lists.
        auto copyOf = [&]() {
            Sprite* copy =
                p->getTexture() ? Sprite::createWithTexture(p->getTexture()) : Sprite::create();
            addToPage(copy, d.z, 6);
            return copy;
        };
        auto forever = [](Node* n, std::vector<FiniteTimeAction*> steps) {
            n->runAction(RepeatForever::create(Sequence::create(steps)));
        };
        switch (d.action) {
            // Two copies rise one behind the other, dy apart. With dy = 100 both travel from 150
            // below the prop's place to 50 above it and then drop by 200. The prop begins at its
            // place and the copy 100 lower, so their steps come in a different order but take 2 x
            // t for both.
            case 1: {
                const float dy = d.distanceY, t = d.actionDuration;
                Sprite* copy = copyOf();
                copy->setPosition(d.pos.x, d.pos.y - dy);
                forever(
                    p, {MoveBy::create(t / 2, Vec2(0, dy / 2)), MoveBy::create(0, Vec2(0, -2 * dy)),
                        MoveBy::create(1.5f * t, Vec2(0, 1.5f * dy))});
                forever(copy, {MoveBy::create(1.5f * t, Vec2(0, 1.5f * dy)),
                               MoveBy::create(0, Vec2(0, -2 * dy)),
                               MoveBy::create(t / 2, Vec2(0, dy / 2))});
                break;
            }
            case 2:
            // Scrolls the prop sideways at the pace of a scrolling background, to the left for
            // action 2 and to the right for 7. A background 2000 wide with a time of 20 s moves
            // 100 points a second, so a prop 300 wide needs 3 s for its own width. The copy
            // follows directly behind.
            case 7: {
                const float dir = d.action == 2 ? -1 : 1;
                const float W = s.width;
                const float speed = backSize.width / std::max(kMinDuration, page.backSpeed);
                const float t = std::max(kMinDuration, speed > 0 ? W / speed : kMinDuration);
                Sprite* copy = copyOf();
                copy->setPosition(d.pos.x - dir * W, d.pos.y);
                forever(p, {MoveBy::create(t, Vec2(dir * W, 0)),
                            MoveBy::create(0, Vec2(-2 * dir * W, 0)),
                            MoveBy::create(t, Vec2(dir * W, 0))});
                forever(copy, {MoveBy::create(2 * t, Vec2(2 * dir * W, 0)),
                               MoveBy::create(0, Vec2(-2 * dir * W, 0))});
                break;
            }
            // Shown for half a second out of every 1.5 s, from 0.5 to 1.0 at first. Action 4 has
            // the same period but shows from 1.0 to 1.5, so two props with these actions appear
            // one after the other.
            case 3:
                p->setVisible(false);
                forever(p, {DelayTime::create(0.5f), Show::create(), DelayTime::create(0.5f),
                            Hide::create(), DelayTime::create(0.5f)});
                break;
            case 4:
                p->setVisible(false);
                forever(p, {DelayTime::create(1), Show::create(), DelayTime::create(0.5f),
                            Hide::create()});
                break;
            case 5:
                p->setVisible(false);
                forever(p, {DelayTime::create(0.5f), Show::create(), DelayTime::create(0.5f),
                            Hide::create()});
                break;
            case 6:
                p->setVisible(false);
                forever(p, {DelayTime::create(0.3f), Show::create(), DelayTime::create(0.3f),
                            Hide::create()});
                break;
            default:
                break;
        }
        switch (d.motion) {
            // Fades of zero length switch at once, so this blinks every half second. It works
            // through the opacity and leaves the visible flag to the actions above.
            case 1:
                forever(p, {DelayTime::create(0.5f), FadeOut::create(0), DelayTime::create(0.5f),
                            FadeIn::create(0)});
                break;
            case 2:
                forever(p, {MoveBy::create(1, Vec2(0, -10)), MoveBy::create(1, Vec2(0, 10))});
                break;
            case 3:
                forever(p, {MoveBy::create(0.5f, Vec2(0, 5)), MoveBy::create(0.5f, Vec2(0, -5))});
                break;
            default:
                break;
        }
        if (d.hasDrag) {
            draggables.pushBack(p);
            dragInfos.push_back(d.drag);
        }
        props.pushBack(p);
    }
}

// Finds how far the thumbnail strip is shifted so that page `no` can be seen. With 12 pages, page
// 7 gives (4 - 7) x 128 = -384, which makes it the fourth cell in view. From page 9 on, the strip
// rests near its end at 826 - 1536 = -710. Pages 1 to 4 leave it at the start.
float StoryScene::thumbOffsetFor(int no, int count) {
    float x = 0;
    if (no >= count - 3)
        x = 826.0f - count * kCellWidth;
    else if (no > 4)
        x = (4.0f - no) * kCellWidth;
    // A short strip never slides away from its start.
    const float lowest = std::min(0.0f, kTableWidth - count * kCellWidth);
    // With 5 pages, page 3 would give 826 - 640 = 186, which is cut to 0. `lowest` is at most 0,
    // as clamp needs its lower bound not to exceed the upper one.
    return std::clamp(x, lowest, 0.0f);
}

void StoryScene::buildPanel() {
    const float w = winSize.width, h = winSize.height;
    auto* option = new MyMenuItem("option.png", [this](Ref* s) { menuOptionCallback(s); });
    option->setPosition(w - 50, h - 50);
    optionButton = option;
    addChild(Menu::create(option, nullptr), 100);

    optionPanel = Layer::create();
    // Closed, the panel stands one strip height too high and so out of view; menuOptionCallback
    // slides it to 0 and menuCancelCallback back.
    optionPanel->setPosition(0, kPanelHeight);
    addChild(optionPanel, 100);
    auto* strip = LayerColor::create(Color4B(0, 0, 0, 150), w, kPanelHeight);
    strip->setPosition(0, h - kPanelHeight);
    optionPanel->addChild(strip);
    for (float x : {0.0f, w - 90}) {
        auto* end = LayerColor::create(Color4B(0, 0, 0, 100), 90, kPanelHeight);
        end->setPosition(x, h - kPanelHeight);
        optionPanel->addChild(end);
    }
    auto* home = new MyMenuItem("home.png", [this](Ref* s) { menuHomeCallback(s); });
    home->setPosition(45, h - 50);
    auto* cancel = new MyMenuItem("cancel.png", [this](Ref* s) { menuCancelCallback(s); });
    cancel->setPosition(w - 45, h - 50);
    optionPanel->addChild(Menu::create(home, cancel, nullptr));

    // The table asks this page for its cells, so pageCount and the thumbnail frames have to be in
    // place by now.
    thumbTable = TableView::create(this, Size(kTableWidth, kPanelHeight));
    thumbTable->setDirection(ScrollView::Direction::HORIZONTAL);
    thumbTable->setDelegate(this);
    thumbTable->setPosition(100, h - kPanelHeight);
    optionPanel->addChild(thumbTable);
    thumbTable->reloadData();
    // Comes after reloadData, since the strip's length is known once the cells have been counted.
    thumbTable->setContentOffset(Vec2(thumbOffsetFor(pageNo, pageCount), 0));
}

// --- sounds and page flow ----------------------------------------------------------------------

void StoryScene::startScene() {
    // Starts a page at most once, and not after destroy has emptied it.
    if (started || destroyed) return;
    started = true;
    log("page %d of %d starts", pageNo, pageCount);
    Util* util = Util::getInstance();
    auto* audio = SimpleAudioEngine::getInstance();
    // Music carries on over a page turn when the next page names the same number. A negative
    // number leaves alone whatever is playing.
    if (musicNo >= 0 && musicNo != util->currentMusicNo) {
        char name[32];
        snprintf(name, sizeof name, "music_%d.mp3", musicNo);
        audio->playBackgroundMusic(storyPath + name, true);
        util->currentMusicNo = musicNo;
    }
    // The ids are kept so that destroy can stop these sounds; the first one loops and would
    // otherwise sound on over the next page.
    if (!pageEffect.empty())
        effectIds.push_back(audio->playEffect(storyPath + pageEffect + ".mp3", true));
    if (!pageEffectOnce.empty())
        effectIds.push_back(audio->playEffect(storyPath + pageEffectOnce + ".mp3", false));

    const float delay = pageNo == 1 ? 2.0f : 1.0f;
    auto* ud = UserDefault::getInstance();
    if (!ud->getBoolForKey(keys::kIsStoryTutorial, false)) {
        // Saved before the tutorial is shown, so it counts as seen even if the story is left in
        // the middle of it.
        ud->setBoolForKey(keys::kIsStoryTutorial, true);
        ud->flush();
        auto* tutorial = Layer::create();
        tutorial->setName("tutorial");
        // Items as large as the window that do nothing when tapped. They take the touches meant
        // for the page until the tutorial layer is removed.
        for (int i = 0; i < kShieldCount; ++i) {
            MenuItem* shield = MenuItem::create([](Ref*) {});
            shield->setContentSize(winSize);
            shield->setPosition(winSize.width / 2, winSize.height / 2);
            Menu* menu = Menu::create(shield, nullptr);
            menu->setPosition(0, 0);
            tutorial->addChild(menu);
        }
        Sprite* picture = loadPicture("minigame_assets/fairy_tutorial.png");
        picture->setPosition(winSize.width / 2, winSize.height / 2);
        picture->runAction(Sequence::create(DelayTime::create(6.5f), FadeOut::create(0.5f)));
        tutorial->addChild(picture);
        // The 7 s are the picture's 6.5 s of waiting and 0.5 s of fading, so the layer goes when
        // nothing of it can be seen.
        tutorial->runAction(Sequence::create(DelayTime::create(7), RemoveSelf::create()));
        addChild(tutorial, 100);
    }
    scheduleOnce([this](float dt) { startNarration(dt); }, delay, "startNarration");
    schedule([this](float dt) { gameSchedule(dt); }, "gameSchedule");
}

// The turn is an action of this page, so destroy cancels it when the child turns the page first.
// The finish callback and audioCheck may both ask for a turn; the one that comes first leads to
// destroy, which stops the other. A negative delay counts as zero.
void StoryScene::scheduleTurn(float delay) {
    const int target = pageNo + 1;
    runAction(Sequence::create(DelayTime::create(std::max(0.0f, delay)),
                               CallFunc::create([this, target] { nextScene(target); })));
}

void StoryScene::startNarration(float) {
    if (isLeaving) return;
    char name[32];
    snprintf(name, sizeof name, "narr_%d.mp3", pageNo);
    const std::string path = storyPath + name;
    // Narration that is switched off plays silently instead of being skipped, so the page still
    // turns at the same moment.
    const float volume = Util::getInstance()->narrationOn ? 1.0f : 0.0f;
    narrationId = AudioEngine::play2d(path, false, volume);
    checkCount = 0;
    if (narrationId == AudioEngine::INVALID_AUDIO_ID) {
        // Nothing will report an end: the page turns as if the narration had just ended.
        log("narration %s cannot play; the page turns in 3 s", path.c_str());
        scheduleTurn(3);
        return;
    }
    // The audio engine holds the callback and may call it after this page is gone. The token is
    // therefore tested first, and members such as isLeaving are read just when it still says true.
    std::weak_ptr<bool> token = alive;
    AudioEngine::setFinishCallback(narrationId, [this, token](int, const std::string&) {
        auto still = token.lock();
        if (!still || !*still || isLeaving) return;
        scheduleTurn(3);
    });
    // The length may not be known at once, so audioCheck asks for it every 0.2 s.
    scheduleOnce([this](float dt) { audioCheck(dt); }, 0.2f, "audioCheck");
}

void StoryScene::audioCheck(float) {
    if (isLeaving) return;
    const float d = AudioEngine::getDuration(narrationId);
    ++checkCount;
    if (d > 0) {
        // Aims at 3 s after the narration's end, less the time already spent asking. A length of
        // 10 s found at the third check gives 10 + 3 - 0.6 = 12.4 s from now.
        scheduleTurn(d + 3 - checkCount * 0.2f);
    } else {
        scheduleOnce([this](float dt) { audioCheck(dt); }, 0.2f, "audioCheck");
    }
}

// Turns to page `target`, or leaves the story when it lies past the last page. The old page is
// shut down at once, but the new one is put up later through the scheduler, because this call
// often comes from an action or a touch handler that is still running.
void StoryScene::nextScene(int target) {
    if (isLeaving || target == pageNo) return;
    if (target < 1) {
        log("page %d does not exist", target);
        return;
    }
    if (target > pageCount) {
        isLeaving = true;
        setNextPage(nullptr);
        // Calls leaveStory directly, since exitStory would return at once now that isLeaving is
        // set.
        leaveStory();
        return;
    }
    destroy();
    isLeaving = true;
    // Keeps this page alive until the queued function has run; the release at its end is the
    // counterpart.
    retain();
    Director::getInstance()->getScheduler()->performFunctionInMainThread([this, target] {
        if (textLabel) textLabel->setVisible(false);
        StoryScene* shown = nullptr;
        bool backwards = false;
        if (target == pageNo + 1 && nextPage) {
            shown = nextPage;
            // Retained before setNextPage gives up its own reference. Both branches thus end with
            // one reference held here, which the release after addChild gives back.
            shown->retain();
            setNextPage(nullptr);
        } else {
            // Another page, or the prepared one is missing: build it now.
            setNextPage(nullptr);
            shown = new StoryScene(target);
            backwards = target < pageNo;
        }
        // Builds the page after the new one now, so that the next forward turn finds it ready. On
        // the last page there is none to build.
        if (target < shown->getPageCount()) shown->setNextPage(StoryScene::create(target + 1));
        shown->startScene();
        auto* scene = Scene::create();
        scene->addChild(shown);
        shown->release();
        Director::getInstance()->replaceScene(TransitionPageTurn::create(1, scene, backwards));
        // Has to stay the last statement: it may delete this page.
        release();
    });
}

void StoryScene::gameSchedule(float dt) {
    if (isRaining && frontRain && backRain) {
        rainTimer -= dt;
        // At most one pair of drops is added per frame, however long the frame took.
        if (rainTimer <= 0) {
            rainTimer = rainInterval;
            // At least 1, because the drop position is a remainder of a division by this width.
            const long w = std::max(1L, static_cast<long>(winSize.width));
            const float h = winSize.height;
            if (Sprite* drop = Sprite::createWithTexture(frontRain->getTexture())) {
                drop->setPosition(static_cast<float>(lrand48() % w), h);
                // The drop falls for one second and ends between 0 and 99 points above the bottom.
                // With a height of 768 and r = 40 it moves by -728 and disappears at 40.
                const float r = static_cast<float>(lrand48() % 100);
                drop->runAction(
                    Sequence::create(MoveBy::create(1, Vec2(0, r - h)),
                                     CallFuncN::create([this](Node* n) { removeSprite(n); })));
                frontRain->addChild(drop);
            }
            if (Sprite* drop = Sprite::createWithTexture(backRain->getTexture())) {
                const float bh = backLayer->getContentSize().height;
                // Drops behind the scene are smaller and fainter, which makes them look further
                // away.
                drop->setScale(0.7f);
                drop->setOpacity(200);
                drop->setPosition(static_cast<float>(lrand48() % w), bh);
                const float r = static_cast<float>(lrand48() % 100);
                drop->runAction(
                    Sequence::create(MoveBy::create(1, Vec2(0, r - bh)),
                                     CallFuncN::create([this](Node* n) { removeSprite(n); })));
                backRain->addChild(drop);
            }
        }
    }
    if (isTouching) touchElapsed += dt;
}

void StoryScene::removeSprite(Node* node) {
    if (node) node->removeFromParent();
}

// --- panel -------------------------------------------------------------------------------------

void StoryScene::menuOptionCallback(Ref*) {
    if (isLeaving) return;
    if (Util::getInstance()->soundOn) SimpleAudioEngine::getInstance()->playEffect(kClick1);
    optionButton->setEnabled(false);
    optionButton->setVisible(false);
    // Set at once and not when the slide ends, so the touch handler leaves the strip to the table
    // from the first moment.
    isPanelShown = true;
    // Ends a closing slide that is still under way; two moves would otherwise pull the panel in
    // opposite directions.
    optionPanel->stopAllActions();
    optionPanel->runAction(MoveTo::create(0.2f, Vec2(0, 0)));
}

void StoryScene::menuCancelCallback(Ref*) {
    if (Util::getInstance()->soundOn) SimpleAudioEngine::getInstance()->playEffect(kClick2);
    isPanelShown = false;
    optionPanel->stopAllActions();
    optionPanel->runAction(MoveTo::create(0.2f, Vec2(0, kPanelHeight)));
    optionButton->setVisible(true);
    optionButton->setEnabled(true);
}

void StoryScene::menuHomeCallback(Ref* sender) {
    if (isLeaving || isExiting) return;
    // Takes no second tap while the story closes. The back key comes here with a null sender,
    // which the cast passes on as null.
    if (auto* item = dynamic_cast<MenuItem*>(sender)) item->setEnabled(false);
    exitStory();
}

Size StoryScene::cellSizeForTable(TableView*) {
    return Size(kCellWidth, kCellHeight);
}

ssize_t StoryScene::numberOfCellsInTableView(TableView*) {
    return pageCount;
}

// Cells count from 0 and pages from 1, so cell 0 shows sum_p1.png and the number 1. A reused cell
// is emptied and filled again; one without a thumbnail frame still gets its number.
TableViewCell* StoryScene::tableCellAtIndex(TableView* table, ssize_t idx) {
    TableViewCell* cell = table->dequeueCell();
    if (cell)
        cell->removeAllChildren();
    else
        cell = TableViewCell::create();
    // A cell that was highlighted has been raised to 1 and may be handed out again for another
    // page.
    cell->setLocalZOrder(0);
    const bool current = idx + 1 == pageNo;
    char name[32];
    snprintf(name, sizeof name, "sum_p%zd.png", idx + 1);
    if (Sprite* thumb = Sprite::createWithSpriteFrameName(name)) {
        thumb->setPosition(64, 50);
        thumb->setOpacity(current ? 150 : 255);
        thumb->setColor(current ? Color3B(150, 150, 150) : Color3B::WHITE);
        cell->addChild(thumb, 0, kThumbTag);
    }
    auto* square = LayerColor::create(Color4B(0, 0, 0, 200), 30, 30);
    square->setPosition(0, 60);
    cell->addChild(square);
    snprintf(name, sizeof name, "%zd", idx + 1);
    if (Label* number =
            Label::createWithTTF(TTFConfig(kFont, 25, 5), name, TextHAlignment::CENTER)) {
        number->enableOutline(Color4B::BLACK, 5);
        number->setPosition(15, 75);
        cell->addChild(number, 1, kNumberTag);
    }
    return cell;
}

void StoryScene::tableCellHighlight(TableView*, TableViewCell* cell) {
    if (!cell || cell->getIdx() + 1 == pageNo) return;
    // Raised above its neighbours, because the thumbnail grows by a tenth and would otherwise be
    // partly covered by the next cell.
    cell->setLocalZOrder(1);
    if (Node* thumb = cell->getChildByTag(kThumbTag)) thumb->setScale(1.1f);
}

void StoryScene::tableCellUnhighlight(TableView*, TableViewCell* cell) {
    if (!cell) return;
    if (Node* thumb = cell->getChildByTag(kThumbTag)) thumb->setScale(1);
}

void StoryScene::tableCellTouched(TableView*, TableViewCell* cell) {
    if (!cell || isLeaving || cell->getIdx() + 1 == pageNo) return;
    if (Util::getInstance()->soundOn) SimpleAudioEngine::getInstance()->playEffect(kClick1);
    nextScene(static_cast<int>(cell->getIdx()) + 1);
}

// The back key acts like the home button and leaves at once, without the question that the title
// page asks.
void StoryScene::onKeyReleased(KeyCode key) {
    if (key != KeyCode::KEY_BACK || isExiting || isLeaving) return;
    menuHomeCallback(nullptr);
}

// --- leaving -----------------------------------------------------------------------------------

void StoryScene::exitStory() {
    if (isLeaving || isExiting) return;
    leaveStory();
}

// Ends the story and fades to a new title page. It is reached from the home button, from the back
// key and from a turn past the last page.
void StoryScene::leaveStory() {
    isExiting = true;
    auto* audio = SimpleAudioEngine::getInstance();
    audio->stopAllEffects();
    SimpleAudioEngine::end();
    if (Util::getInstance()->soundOn) audio->playEffect(kClick2);
    destroy();
    isLeaving = true;
    setNextPage(nullptr);
    AudioEngine::stopAll();
    // Everything the story runs lives under this page. (The manager's global removal is not
    // safe here: this often runs inside an action callback, during the manager's own walk.)
    stopActionsBelow(this);
    // Must come before createScene on the next line, whose init loads the title page's frames into
    // this same cache.
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    Director::getInstance()->replaceScene(TransitionFade::create(2, StoryMainScene::createScene()));
}

// The thumbnail table is switched off by itself first; the pause then covers the listeners of this
// page and of everything below it.
void StoryScene::stopInput() {
    if (thumbTable) {
        thumbTable->setTouchEnabled(false);
        thumbTable->pause();
    }
    Director::getInstance()->getEventDispatcher()->pauseEventListenersForTarget(this, true);
}

void StoryScene::destroy() {
    // Shuts the page down once, while it stays on screen for the transition. Clearing the lists
    // gives up their entries but leaves the nodes in the tree, so the page can still be drawn.
    if (destroyed) return;
    destroyed = true;
    stopInput();
    AudioEngine::stopAll();
    // This also drops a page turn that scheduleTurn has pending.
    stopAllActions();
    unschedule("audioCheck");
    unschedule("startNarration");
    for (Node* n : getChildren())
        n->stopAllActions();
    if (backLayer)
        for (Node* n : backLayer->getChildren())
            n->stopAllActions();
    characters.clear();
    props.clear();
    draggables.clear();
    dragInfos.clear();
    touchRegions.clear();
    selectedNode = nullptr;
    grabIndex = -2;
    // Empties the cache alone; the sprites still on screen hold their own textures.
    TextureCache::getInstance()->removeAllTextures();
    auto* audio = SimpleAudioEngine::getInstance();
    for (unsigned int id : effectIds)
        audio->stopEffect(id);
    effectIds.clear();
    if (HostBridge* host = HostBridge::get()) host->stopMusicJni();
}

}  // namespace pn
