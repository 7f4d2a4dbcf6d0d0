// An atomic writer that fails one step of the replacement, as a full disk or
// a failed rename would, for tests of what a failed save leaves behind.
#pragma once

#include <ostream>

#include "app/atomic_file.h"

namespace velmora::app::test {

class FailingWriter final : public AtomicFileWriter {
  public:
    enum class Step { Write, Flush, Commit };
    // A failing step names itself.
    friend void PrintTo(Step step, std::ostream* os) {
        *os << (step == Step::Write ? "Write" : step == Step::Flush ? "Flush" : "Commit");
    }
    explicit FailingWriter(Step step) : step_(step) {}

  protected:
    bool AllowStep(web::WriteStep step) override {
        switch (step_) {
            case Step::Write:
                return step != web::WriteStep::Write;
            case Step::Flush:
                return step != web::WriteStep::Sync;
            case Step::Commit:
                return step != web::WriteStep::Rename;
        }
        return true;
    }

  private:
    Step step_;
};

}  // namespace velmora::app::test
