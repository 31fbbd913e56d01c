#pragma once

#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Ends the test program with a message when the window stops handling events: a frozen
// window would otherwise only be noticed when the test runner's time runs out.
class FreezeWatchdog
{
public:
    explicit FreezeWatchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              auto lastBeat = m_beats.load();
              auto lastChange = std::chrono::steady_clock::now();
              while (!m_stop) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  if (m_beats != lastBeat) {
                      lastBeat = m_beats;
                      lastChange = std::chrono::steady_clock::now();
                  } else if (std::chrono::steady_clock::now() - lastChange > limit) {
                      std::fprintf(stderr, "FAIL: the window handled no events for %lld s\n",
                                   static_cast<long long>(limit.count()));
                      std::_Exit(1);
                  }
              }
          })
    {
        QObject::connect(&m_heart, &QTimer::timeout, [this] { ++m_beats; });
        m_heart.start(10);
    }
    ~FreezeWatchdog()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    QTimer m_heart;
    std::atomic<long long> m_beats{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
