// The first scene: decides whether the content must be downloaded, shows the loading screen while
// it is, and routes the content key to the scene that plays it.
#pragma once

#include <string>

#include "core/Scene.h"
#include "content/MyDownloader.h"

namespace pn {

class Label;
class ProgressTimer;
class StringDict;

class LoadingScene : public Layer, public MyDownloaderDelegate {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(LoadingScene)
    bool init() override;
    ~LoadingScene() override;
    std::string getDescription() const override { return "LoadingScene"; }

    void download(const std::string& url, const std::string& directory);
    void onProgress(int percent) override;
    void onError(MyDownloader::ErrorCode code) override;
    void onSuccess() override;
    void nextScene();

    // For tests and traces.
    bool isBackAllowed() const { return backAllowed; }
    Label* getStatusLabel() const { return statusLabel; }
    ProgressTimer* getProgressBar() const { return progressBar; }
    MyDownloader* getDownloader() const { return downloader; }

  private:
    void buildLoadingScreen();
    void destroyDownloader();
    void releaseTexts();

    bool backAllowed = false;
    std::string contentKey;
    Label* statusLabel = nullptr;
    StringDict* texts = nullptr;
    ProgressTimer* progressBar = nullptr;
    MyDownloader* downloader = nullptr;
};

}  // namespace pn
