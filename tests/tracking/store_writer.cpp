// A second program writing to the check store, for the tests of concurrent
// writers, of a writer killed mid-batch and of the run lock between processes.
//   store_writer STORE TAG COUNT [BATCH]   records COUNT checks one by one,
//       printing each number once it is committed, then BATCH more in one
//       transaction after printing "batch"; exits 1 if a record was not kept.
//   store_writer STORE --hold-lock          takes the run lock, prints
//       "locked", and holds it until its standard input closes.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "tracking/run_lock.h"

using namespace velmora::tracking;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: store_writer STORE TAG COUNT [BATCH] | STORE --hold-lock\n");
        return 64;
    }
    const std::string store = argv[1];
    const std::string tag = argv[2];
    if (tag == "--hold-lock") {
        LockAttempt attempt = RunLock::Acquire(store, LockWait::Wait);
        if (!attempt.held()) {
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    }
    if (argc < 4) {
        return 64;
    }
    const int count = std::stoi(argv[3]);
    const int batch = argc > 4 ? std::stoi(argv[4]) : 0;
    OpenedStore opened = CheckStore::Open(store);
    if (!opened.store) {
        std::fprintf(stderr, "open: %s\n", opened.status.detail.c_str());
        return 1;
    }
    for (int i = 1; i <= count; ++i) {
        const StoreStatus status =
            opened.store->Record(testing::FoundRecord(1700000000 + i, i, tag));
        if (!status.ok()) {
            std::fprintf(stderr, "record %d: %s\n", i, status.detail.c_str());
            return 1;
        }
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    if (batch > 0) {
        std::vector<CheckRecord> records;
        for (int i = count + 1; i <= count + batch; ++i) {
            records.push_back(testing::FoundRecord(1700000000 + i, i, tag));
        }
        std::printf("batch\n");
        std::fflush(stdout);
        if (!opened.store->RecordAll(records).ok()) {
            return 1;
        }
    }
    std::printf("done\n");
    return 0;
}
