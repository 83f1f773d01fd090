/*
 * Runs two delays and a callback in sequence and checks that the callback fires at 0.5 + 1.0 = 1.5
 * seconds of virtual time.
 */
#include <gtest/gtest.h>

#include "core/Action.h"
#include "testing/Harness.h"

using namespace pn;

TEST(Smoke, SequenceCallbackRunsAtSumOfDurations) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    double firedAt = -1;
    scene->runAction(Sequence::create(DelayTime::create(0.5f), DelayTime::create(1.0f),
                                      CallFunc::create([&] { firedAt = h.time(); })));
    h.advance(2);
    EXPECT_NEAR(firedAt, 1.5, 1e-4);
}
