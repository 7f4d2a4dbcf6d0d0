// A measuring program's processes as /proc shows them: a process and every
// process below it, their CPU time and their proportional memory, so that a
// browser's figures count each of its processes.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::bench {

// The fields of /proc/PID/stat after the command's name (the state first), or
// nothing for a process that is gone.
inline std::optional<std::vector<std::string>> StatFields(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// `root` and every process below it.
inline std::set<int> ProcessTree(int root = getpid()) {
    std::map<int, std::vector<int>> children;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0) {
                continue;
            }
            if (const auto fields = StatFields(pid); fields && fields->size() > 1) {
                children[std::atoi((*fields)[1].c_str())].push_back(pid);
            }
        }
        closedir(proc);
    }
    std::set<int> tree{root};
    std::vector<int> open{root};
    while (!open.empty()) {
        const int pid = open.back();
        open.pop_back();
        for (const int child : children[pid]) {
            if (tree.insert(child).second) {
                open.push_back(child);
            }
        }
    }
    return tree;
}

// CPU seconds (user and system) of the given processes as they stand now.
inline double CpuSeconds(const std::set<int>& pids) {
    double ticks = 0;
    for (const int pid : pids) {
        // utime and stime: fields 14 and 15 of the whole line.
        if (const auto fields = StatFields(pid); fields && fields->size() > 12) {
            ticks += std::atof((*fields)[11].c_str()) + std::atof((*fields)[12].c_str());
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Proportional set size: shared pages split between the processes sharing them.
inline double PssMiB(const std::set<int>& pids) {
    double kib = 0;
    for (const int pid : pids) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            if (line.rfind("Pss:", 0) == 0) {
                kib += std::atof(line.c_str() + 4);
                break;
            }
        }
    }
    return kib / 1024.0;
}

}  // namespace velmora::bench
