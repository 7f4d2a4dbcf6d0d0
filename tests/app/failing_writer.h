// An atomic writer that fails one step of the replacement, as a full disk or
// a failed rename would, for tests of what a failed save leaves behind.
#pragma once

#include <QSaveFile>

#include <string_view>

#include "app/atomic_file.h"

namespace velmora::app::test {

class FailingWriter final : public AtomicFileWriter {
  public:
    enum class Step { Write, Flush, Commit };
    explicit FailingWriter(Step step) : step_(step) {}

  protected:
    bool WriteBytes(QSaveFile& file, std::string_view bytes) override {
        if (step_ == Step::Write) {
            file.write(bytes.data(), static_cast<qint64>(bytes.size() / 2));
            return false;
        }
        return AtomicFileWriter::WriteBytes(file, bytes);
    }
    bool Flush(QSaveFile& file) override {
        return step_ != Step::Flush && AtomicFileWriter::Flush(file);
    }
    bool Commit(QSaveFile& file) override {
        if (step_ == Step::Commit) {
            file.cancelWriting();
            return false;
        }
        return AtomicFileWriter::Commit(file);
    }

  private:
    Step step_;
};

}  // namespace velmora::app::test
