// The scene-test harness: a headless director on a fixed 1/60 s clock, injected touches and
// keys, node lookup and captured log lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Director.h"
#include "core/Node.h"
#include "core/Scene.h"

namespace pn::test {

class Harness {
  public:
    // Resets the director and fixes the wall clock at `clockSeconds`.
    explicit Harness(long clockSeconds = 1700000000);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    Director* director() const { return Director::getInstance(); }
    Scene* scene() const { return director()->getRunningScene(); }
    void run(Scene* scene);

    // Advances by whole frames of 1/60 s (rounded to the nearest frame).
    void advance(double seconds);
    void frames(int n);
    double time() const { return director()->getTotalTime(); }

    // Touches in design points; `id` 0 is the first finger.
    void touchDown(int id, float x, float y);
    void touchMove(int id, float x, float y);
    void touchUp(int id, float x, float y);
    void touchCancel(int id, float x, float y);
    void down(float x, float y) { touchDown(0, x, y); }
    void move(float x, float y) { touchMove(0, x, y); }
    void up(float x, float y) { touchUp(0, x, y); }
    // Down and up at one point, with one frame in between.
    void tap(float x, float y);
    // Down at `from`, a move each frame along the straight line, up at `to` after `seconds`.
    void drag(Vec2 from, Vec2 to, double seconds, int id = 0);
    void keyBack();

    // Depth-first search of the running scene (or `root`).
    Node* findByTag(int tag, Node* root = nullptr) const;
    Node* findByName(const std::string& name, Node* root = nullptr) const;
    Node* find(const std::function<bool(Node*)>& pred, Node* root = nullptr) const;
    template <class T>
    T* findType(Node* root = nullptr) const {
        return static_cast<T*>(find([](Node* n) { return dynamic_cast<T*>(n) != nullptr; }, root));
    }
    template <class T>
    std::vector<T*> findAllType(Node* root = nullptr) const {
        std::vector<T*> out;
        walk(root ? root : scene(), [&](Node* n) {
            if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
        });
        return out;
    }
    static void walk(Node* root, const std::function<void(Node*)>& fn);

    // Log lines seen since construction; a copy, since workers may still be adding lines.
    std::vector<std::string> logs() const;
    bool logged(const std::string& substring) const;
    void clearLogs();

    // Renders the running scene at the design size and writes it as a PNG; false on failure.
    bool snapshot(const std::string& path) const;

  private:
    int _sink = 0;
    std::vector<std::string> _logs;
};

}  // namespace pn::test
