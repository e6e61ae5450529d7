#pragma once

// Ratios that hold on a noisy machine: the floor and the measured work run in many short rounds
// side by side, and the figure is the median of the per-round ratios. A burst of load elsewhere
// then slows both halves of the rounds it falls into and leaves their ratio almost unchanged,
// where medians taken far apart in time can differ by half.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qv::bench {

struct RoundFigures {
    std::size_t rounds = 0;
    double floorMicroseconds = 0;    // median time of one floor call
    double subjectMicroseconds = 0;  // median time of one call of the measured work
    double ratio = 0;                // median of the per-round ratios
    double lowerQuartile = 0;
    double upperQuartile = 0;
};

namespace detail {

inline double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

// Microseconds per call of `body` over `calls` calls.
template <typename Body>
double timePerCall(Body& body, std::size_t calls) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < calls; ++i) body();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / static_cast<double>(calls);
}

// The times of each round, and their medians and the quartiles of their ratios.
struct RoundTimes {
    std::vector<double> floor, subject, ratios;
    void add(double floorTime, double subjectTime) {
        floor.push_back(floorTime);
        subject.push_back(subjectTime);
        ratios.push_back(subjectTime / floorTime);
    }
    RoundFigures figures() const {
        return {floor.size(),         quantile(floor, 0.5),   quantile(subject, 0.5),
                quantile(ratios, 0.5), quantile(ratios, 0.25), quantile(ratios, 0.75)};
    }
};

}  // namespace detail

// Runs `rounds` rounds of `floor` and `subject` (each repeated so that a half round lasts about
// `halfRound`), the two halves in alternating order, after a warm-up round.
template <typename Floor, typename Subject>
RoundFigures interleavedRounds(Floor floor, Subject subject, std::size_t rounds = 301,
                               std::chrono::microseconds halfRound = std::chrono::microseconds(2000)) {
    const auto callsFor = [&](auto& body) {
        const double once = std::max(detail::timePerCall(body, 1), 0.01);
        return std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(halfRound.count()) / once));
    };
    const std::size_t floorCalls = callsFor(floor);
    const std::size_t subjectCalls = callsFor(subject);

    detail::RoundTimes times;
    for (std::size_t round = 0; round < rounds; ++round) {
        double f = 0, s = 0;
        if (round % 2 == 0) {
            f = detail::timePerCall(floor, floorCalls);
            s = detail::timePerCall(subject, subjectCalls);
        } else {
            s = detail::timePerCall(subject, subjectCalls);
            f = detail::timePerCall(floor, floorCalls);
        }
        times.add(f, s);
    }
    return times.figures();
}

// Runs `rounds` rounds of one call each of `floor` and `subject`, in alternating order, each
// round after an untimed `prepare` (which sets up what the subject is to find).
template <typename Prepare, typename Floor, typename Subject>
RoundFigures preparedRounds(Prepare prepare, Floor floor, Subject subject, std::size_t rounds = 51) {
    detail::RoundTimes times;
    for (std::size_t round = 0; round < rounds; ++round) {
        prepare();
        double f = 0, s = 0;
        if (round % 2 == 0) {
            s = detail::timePerCall(subject, 1);
            f = detail::timePerCall(floor, 1);
        } else {
            f = detail::timePerCall(floor, 1);
            s = detail::timePerCall(subject, 1);
        }
        times.add(f, s);
    }
    return times.figures();
}

// One line: "<name>: floor .. us, <name> .. us, ratio ..x (quartiles ..-..; goal ..) over N processes,
// median of R interleaved rounds".
inline void printRoundFigures(const std::string& name, const RoundFigures& figures, const std::string& goal,
                              std::size_t processes) {
    std::printf("%s: floor %.1f us, %s %.1f us, ratio %.2fx (quartiles %.2f-%.2f; goal %s) over %zu processes, "
                "median of %zu interleaved rounds\n",
                name.c_str(), figures.floorMicroseconds, name.c_str(), figures.subjectMicroseconds, figures.ratio,
                figures.lowerQuartile, figures.upperQuartile, goal.c_str(), processes, figures.rounds);
}

// The same with the goal a largest ratio, and whether the median met it: "...; goal <= 0.10x: yes)".
inline void printRatioGoal(const std::string& name, const RoundFigures& figures, double mostRatio,
                           std::size_t processes) {
    char goal[64];
    std::snprintf(goal, sizeof goal, "<= %.2fx: %s", mostRatio, figures.ratio <= mostRatio ? "yes" : "NO");
    printRoundFigures(name, figures, goal, processes);
}

}  // namespace qv::bench
