#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/poster.h"
#include "folders/log_writer.h"

namespace vireska {

// The cleanup worker's log writer: every line becomes one posted append-and-scroll on the
// window thread, so the worker never waits for the window.
class PostingLogWriter final : public LogWriter {
  public:
    using Deliver = std::function<void(const std::string& text)>;

    PostingLogWriter(std::shared_ptr<Poster> poster, Deliver deliver)
        : poster_(std::move(poster)), deliver_(std::move(deliver)) {}

    void write(const std::string& text) override {
        if (!poster_->post([deliver = deliver_, text] { deliver(text); })) throw WindowGone{};
    }

  private:
    std::shared_ptr<Poster> poster_;
    Deliver deliver_;
};

}  // namespace vireska
