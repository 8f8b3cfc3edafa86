// The output: opened, started and stopped as the start-up, Start, Stop and the quit ask.
#include "app/GlueAll.h"
#include "platform/Log.h"

using namespace glue;

void GlueAll::openOutput() {
    if (gen) {
        emit aboutToUseOutput();
        gen->setup();
    }
}

void GlueAll::stopOutputBeforeExit() {
    if (running) {
        stopAll(nullptr);
    }
}

void GlueAll::startAll(QObject* /*sender*/) {
    // A lost output plays no more: it is stopped here, quietly, as no Stop was asked for, so
    // that this Start opens the output anew.
    if (running && gen && gen->outputStatus().lost && gen->stopGen()) {
        running = false;
        emit outputStopped();
    }
    if (running) {
        platform::logLine("GlueAll startAll called when output device already running.");
        return;
    }
    emit aboutToUseOutput();
    if (gen && gen->startGen()) {
        running = true;
        platform::logLine("In GlueAll startAll, gen startGen returned YES.");
        emit outputStarted();
    } else {
        platform::logLine("In GlueAll startAll, gen startGen returned NO.");
    }
}

void GlueAll::stopAll(QObject* /*sender*/) {
    if (!running) {
        platform::logLine("GlueAll stopAll called when output device not running.");
        return;
    }
    if (gen && gen->stopGen()) {
        running = false;
        platform::logLine("In GlueAll stopAll, gen stopGen returned YES.");
        emit outputStopped();
    } else {
        platform::logLine("In GlueAll stopAll, gen stopGen returned NO.");
    }
}
