// Two threads at once, as the main thread and the audio thread run them; meant for the
// ThreadSanitizer build, which reports any access the two do not order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "audio/voices/KeySnapshot.h"
#include "audio/voices/VoiceEngine.h"
#include "platform/SpscQueue.h"

namespace audio::voices {
namespace {

TEST(ThreadsTest, QueueHandsOverEveryElementInOrder) {
    static platform::SpscQueue<uint64_t, 256> queue;
    constexpr uint64_t kCount = 200000;
    std::thread producer([] {
        for (uint64_t i = 0; i < kCount;) {
            if (queue.push(i)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    uint64_t expected = 0;
    while (expected < kCount) {
        uint64_t value = 0;
        if (queue.pop(value)) {
            ASSERT_EQ(value, expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    uint64_t extra = 0;
    EXPECT_FALSE(queue.pop(extra));
}

TEST(ThreadsTest, SnapshotIsNeverSeenHalfWritten) {
    KeySnapshot snapshot;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        KeyFrequencies frequencies{};
        for (int i = 1; i <= 20000; ++i) {
            frequencies.fill(i);
            snapshot.publish(frequencies);
            if (i % 64 == 0) {
                // Now and then a pause between publishes, as the main thread has, so that the
                // reader also sees whole snapshots and not only ones being written.
                std::this_thread::sleep_for(std::chrono::microseconds(1));
            }
        }
        done.store(true);
    });
    KeyFrequencies seen{};
    uint64_t version = 0;
    int reads = 0;
    while (!done.load()) {
        if (snapshot.readIfNewer(seen, version)) {
            ++reads;
            for (const double frequency : seen) {
                ASSERT_EQ(frequency, seen[0]);
            }
        }
    }
    writer.join();
    EXPECT_TRUE(snapshot.readIfNewer(seen, version) || seen[0] == 20000.0);
    EXPECT_EQ(seen[0], 20000.0);
    EXPECT_GT(reads, 0);
}

// The main thread plays and retunes while another thread renders: every note-on is answered
// once (started or refused), every started note ends once, and a note-off ends its note by its
// release unless the note was stolen first.
TEST(ThreadsTest, EveryNoteOnAnsweredOnceAndEveryOffByItsRelease) {
    auto engine = VoiceEngine::create();
    ASSERT_TRUE(engine->prepare(48000.0));
    engine->setRelease(0.002);
    engine->setAttack(0.001);
    KeyFrequencies frequencies{};
    frequencies.fill(440.0);
    engine->publishKeys(frequencies);

    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::thread audio([&] {
        std::vector<float> left(64);
        std::vector<float> right(64);
        while (!stop.load()) {
            engine->render(left.data(), right.data(), 64);
            // An output's pace, a little faster: 64 frames take 1.3 ms at 48000 Hz.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Renders on until every voice has ended.
        for (int i = 0; i < 100; ++i) {
            engine->render(left.data(), right.data(), 64);
        }
        finished.store(true);
    });

    std::map<uint32_t, std::vector<NoteReport>> reports;
    auto drain = [&] {
        NoteReport report;
        while (engine->popReport(report)) {
            reports[report.id].push_back(report);
        }
    };
    std::mt19937 random(64);
    std::vector<uint32_t> open;
    std::vector<bool> offSent(5001, false);
    uint32_t nextId = 1;
    while (nextId <= 5000) {
        const auto roll = random() % 10;
        bool sent = false;
        if (roll < 5 || open.empty()) {
            const auto key = static_cast<uint8_t>(random() % kKeyCount);
            sent = engine->push({NoteEvent::Kind::On, key, 100, 0, nextId});
            if (sent) {
                open.push_back(nextId++);
            }
        } else if (roll < 9) {
            const std::size_t pick = random() % open.size();
            sent = engine->push({NoteEvent::Kind::Off, 0, 0, 0, open[pick]});
            if (sent) {
                offSent[open[pick]] = true;
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
            }
        } else {
            const double frequency =
                random() % 8 == 0 ? 20000.0 : 200.0 + static_cast<double>(random() % 800);
            frequencies[random() % kKeyCount] = frequency;
            engine->publishKeys(frequencies);
            sent = true;
        }
        if (!sent) {
            std::this_thread::yield();
        }
        drain();
    }
    for (const uint32_t id : open) {
        while (!engine->push({NoteEvent::Kind::Off, 0, 0, 0, id})) {
            std::this_thread::yield();
        }
        offSent[id] = true;
    }
    stop.store(true);
    while (!finished.load()) {
        drain();  // as the main thread's timer does, so the reports never pile up
    }
    audio.join();
    drain();
    EXPECT_EQ(engine->droppedReports(), 0U);

    ASSERT_EQ(reports.size(), 5000U);
    for (const auto& [id, list] : reports) {
        ASSERT_FALSE(list.empty());
        if (list[0].kind == NoteReport::Kind::Refused) {
            EXPECT_EQ(list.size(), 1U) << id;
            continue;
        }
        ASSERT_EQ(list.size(), 2U) << id;
        EXPECT_EQ(list[0].kind, NoteReport::Kind::Started);
        EXPECT_EQ(list[1].kind, NoteReport::Kind::Ended);
        EXPECT_GE(list[1].frame, list[0].frame);
        EXPECT_TRUE(offSent[id]);
        EXPECT_TRUE(list[1].why == NoteReport::Why::Released ||
                    list[1].why == NoteReport::Why::Stolen ||
                    list[1].why == NoteReport::Why::Retuned)
            << id;
    }
}

}  // namespace
}  // namespace audio::voices
