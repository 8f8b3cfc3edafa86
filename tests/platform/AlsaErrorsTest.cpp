/*
 * Checks that errors reported by the ALSA library end up in the program's log instead of going
 * straight to standard error. Each test provokes or injects a library report, then reads it back
 * from the log, from standard error caught in a temporary file, or from takeAlsaReports, which
 * hands over the collected text and empties it. ALSA's error handler belongs to the whole process,
 * so each test first sets the one it needs.
 */
#include "platform/AlsaErrors.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/LogCapture.h"

namespace {

constexpr const char* kNoDevice = "justkeys_no_such_device";

// Collects what is written to standard error while it lives.
class StderrCapture {
  public:
    StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
        // Flushed before the swap, so that text buffered earlier goes to the real standard error
        // and not into the file.
        std::fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() {
        // Ends the capture first. The rewind is needed because the duplicated descriptor shares
        // its offset with file_, which stands at the end of what was written.
        restore();
        std::string text;
        std::rewind(file_);
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            text.append(buffer, got);
        }
        return text;
    }

  private:
    void restore() {
        // A saved_ of -1 marks the capture as ended, so the destructor's call after text() does
        // nothing.
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

    std::FILE* file_;
    int saved_;
};

int openNoDevice() {
    snd_pcm_t* pcm = nullptr;
    const int error = snd_pcm_open(&pcm, kNoDevice, SND_PCM_STREAM_PLAYBACK, 0);
    if (error >= 0) {
        snd_pcm_close(pcm);
    }
    return error;
}

TEST(AlsaErrors, WithoutTheHandlerAlsaPrintsItsOwnLines) {
    snd_lib_error_set_handler(nullptr);
    StderrCapture captured;
    EXPECT_LT(openNoDevice(), 0);
    EXPECT_NE(captured.text().find("ALSA lib"), std::string::npos);
}

TEST(AlsaErrors, ADeviceThatCannotBeOpenedLogsOnePlainLine) {
    platform::routeAlsaErrorsToLog();
    LogCapture log;
    StderrCapture captured;
    const int error = openNoDevice();
    ASSERT_LT(error, 0);
    platform::logAlsaOpenFailure(kNoDevice, error);
    const std::string printed = captured.text();
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    ASSERT_EQ(log.lines().size(), 1U);
    const std::string expected = "The ALSA device \"" + std::string(kNoDevice) +
                                 "\" cannot be opened: " + snd_strerror(error) +
                                 " (ALSA: Unknown PCM " + kNoDevice + ").";
    EXPECT_EQ(log.lines()[0], expected);
    // The log writes its line to standard error too, and nothing else may stand there.
    EXPECT_EQ(printed, expected + "\n");
    EXPECT_EQ(platform::takeAlsaReports(), "");
}

TEST(AlsaErrors, ReportsAreBoundedAndControlCharactersEscaped) {
    platform::routeAlsaErrorsToLog();
    snd_lib_error(__FILE__, __LINE__, __func__, -2, "bad\ndevice\x1b[31m %s", "name\t");
    snd_lib_error(__FILE__, __LINE__, __func__, -2, "second");
    EXPECT_EQ(platform::takeAlsaReports(), "bad\\x0adevice\\x1b[31m name\\x09 (and 1 more report)");
    const std::string huge(100000, 'x');
    // The 200000 formatted characters are cut to the first 255.
    snd_lib_error(__FILE__, __LINE__, __func__, -2, "%s%s", huge.c_str(), huge.c_str());
    const std::string kept = platform::takeAlsaReports();
    EXPECT_EQ(kept, std::string(255, 'x'));
    const std::string controls(300, '\x01');
    snd_lib_error(__FILE__, __LINE__, __func__, -2, "%s", controls.c_str());
    const std::string escaped = platform::takeAlsaReports();
    // The bound applies after escaping: each control character grows to four, so 300 of them would
    // need 1200. A limit and not an exact size is tested, as 63 whole escapes fill only 252.
    EXPECT_LE(escaped.size(), 255U);
    EXPECT_EQ(escaped.find('\x01'), std::string::npos);
    EXPECT_EQ(escaped.substr(0, 8), "\\x01\\x01");

    LogCapture log;
    // The reports were taken above, so the line ends without the bracketed ALSA part.
    platform::logAlsaOpenFailure("dev\nice", -2);
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_EQ(log.lines()[0], std::string("The ALSA device \"dev\\x0aice\" cannot be opened: ") +
                                  snd_strerror(-2) + ".");
}

}  // namespace
