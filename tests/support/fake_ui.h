// A Ui the test scripts. Message boxes are recorded and answered by the
// test's responder, else from a queue of answers, else with their default.
// Dialogs are played on a test dialog: by template name in the order they
// open, else by a play for every dialog; one that the play leaves open is
// closed with its close box, and the last dialog of each name is kept. The
// folder browser answers from a queue (then cancels), documents are
// recorded. Safe from any thread; a dialog's play runs on the dialog's.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cp932.h"
#include "platform/platform.h"
#include "support/test_dialog.h"

namespace ostrel::test {

class FakeUi : public platform::Ui {
 public:
  struct Box {
    std::string text, caption;  // UTF-8
    platform::BoxIcon icon;
    platform::BoxButtons buttons;
    bool defaultNo;
  };
  // The answer to a box; none: the queue or the default answers it.
  using Responder = std::function<std::optional<platform::BoxAnswer>(const Box&)>;
  using Play = std::function<void(platform::DialogHandler&, TestDialog&)>;

  platform::BoxAnswer ShowMessageBox(const platform::BoxRequest& request) override {
    const Box box{Cp932ToUtf8Lossy(request.text), Cp932ToUtf8Lossy(request.caption), request.icon,
                  request.buttons, request.defaultNo};
    Responder responder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A test whose answers keep the code asking ends here instead of
      // filling the memory.
      if (boxes_.size() >= kMaxBoxes) {
        ADD_FAILURE() << "more than " << kMaxBoxes << " message boxes; the last: " << box.text;
        return box.buttons == platform::BoxButtons::Ok ? platform::BoxAnswer::Ok : platform::BoxAnswer::No;
      }
      boxes_.push_back(box);
      responder = responder_;
    }
    if (responder) {
      if (const std::optional<platform::BoxAnswer> answer = responder(box)) return *answer;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!answers_.empty()) {
        const platform::BoxAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
      }
    }
    if (box.buttons == platform::BoxButtons::Ok) return platform::BoxAnswer::Ok;
    return box.defaultNo ? platform::BoxAnswer::No : platform::BoxAnswer::Yes;
  }

  int RunDialog(const resources::DialogTemplate& dialog, platform::DialogHandler& handler) override {
    const std::string name(dialog.name);
    Play play;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      opened_.push_back(name);
      auto& queue = plays_[name];
      if (!queue.empty()) {
        play = std::move(queue.front());
        queue.pop_front();
      } else {
        play = everyDialog_;
      }
    }
    auto view = std::make_unique<TestDialog>(dialog);
    handler.OnInit(*view);
    if (!view->result && play) play(handler, *view);
    if (!view->result) handler.OnClose(*view);
    const int result = view->result.value_or(0);
    std::lock_guard<std::mutex> lock(mutex_);
    views_.insert_or_assign(name, std::move(view));
    return result;
  }

  bool BrowseFolder(const char* title, Text& path) override {
    std::optional<std::string> answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      browseTitles_.push_back(Cp932ToUtf8Lossy(title));
      if (browses_.empty()) return false;
      answer = browses_.front();
      browses_.pop_front();
    }
    if (!answer) return false;
    std::string cp932;
    Utf8ToCp932(*answer, cp932);
    path = Text::Cut(cp932);
    return true;
  }

  bool ShowDocument(const char* path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    documents_.emplace_back(path);
    return documentViewer_;
  }

  // What the test says before the code under test asks.
  void Respond(Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
  }
  void Answers(std::deque<platform::BoxAnswer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_ = std::move(answers);
  }
  void On(const std::string& dialog, Play play) {
    std::lock_guard<std::mutex> lock(mutex_);
    plays_[dialog].push_back(std::move(play));
  }
  void OnEveryDialog(Play play) {
    std::lock_guard<std::mutex> lock(mutex_);
    everyDialog_ = std::move(play);
  }
  void ClearPlays() {
    std::lock_guard<std::mutex> lock(mutex_);
    plays_.clear();
    everyDialog_ = nullptr;
  }
  // The folders the browser answers with, UTF-8; none: cancel.
  void Browses(std::deque<std::optional<std::string>> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    browses_ = std::move(answers);
  }
  // Whether a document viewer opens documents.
  void SetDocumentViewer(bool opens) {
    std::lock_guard<std::mutex> lock(mutex_);
    documentViewer_ = opens;
  }

  // What the code under test was shown and did.
  std::vector<Box> Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    for (const Box& box : boxes_) texts.push_back(box.text);
    return texts;
  }
  std::vector<std::string> Captions() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> captions;
    for (const Box& box : boxes_) captions.push_back(box.caption);
    return captions;
  }
  void ClearBoxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
  }
  std::vector<std::string> Opened() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
  }
  void ClearOpened() {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.clear();
  }
  // The last dialog of that name, after it ended.
  TestDialog& View(const std::string& dialog) {
    std::lock_guard<std::mutex> lock(mutex_);
    return *views_.at(dialog);
  }
  std::vector<std::string> BrowseTitles() {
    std::lock_guard<std::mutex> lock(mutex_);
    return browseTitles_;
  }
  std::vector<std::string> Documents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return documents_;
  }

 private:
  static constexpr std::size_t kMaxBoxes = 1000;
  std::mutex mutex_;
  Responder responder_;
  std::deque<platform::BoxAnswer> answers_;
  std::vector<Box> boxes_;
  std::map<std::string, std::deque<Play>> plays_;
  Play everyDialog_;
  std::vector<std::string> opened_;
  std::map<std::string, std::unique_ptr<TestDialog>> views_;
  std::deque<std::optional<std::string>> browses_;
  std::vector<std::string> browseTitles_;
  std::vector<std::string> documents_;
  bool documentViewer_ = false;
};

}  // namespace ostrel::test
