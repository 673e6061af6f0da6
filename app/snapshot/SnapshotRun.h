#pragma once

#include "Snapshot.h"

#include <string>
#include <vector>

namespace quillmet {

class AppModel;

// Snapshot mode from start to end: call it instead of the normal start-up when
// Snapshot::isActive(), before any application object exists (it makes its own,
// with the OpenGL scene graph). It fills the stores with demo data, builds the
// panel, the island or a demo desktop scene off screen, and writes a PNG still
// or records frames. Returns the process's exit status: 0 when every file was
// written, 1 when one could not be, 2 for a refused launch option.
int runSnapshot(int& argc, char** argv);

// Stills and frames are pictures to be shown anywhere, scaled or on any
// screen: their text is smoothed in grey, never for the subpixels of one
// screen, whatever this machine's font settings say. Call before the first
// window or render control exists; the application outside snapshot mode
// keeps the desktop's choice.
void smoothTextInGrey();

// Fills AppModel::shared()'s stores with the demo data that `options` (read
// from `arguments`) ask for, as snapshot mode does before building its view;
// returns the model.
AppModel& seedSnapshotStores(const Snapshot::Options& options, const std::vector<std::string>& arguments);

// The same once an application object exists (view tests): never returns.
[[noreturn]] void runSnapshotMode(const std::vector<std::string>& arguments);

} // namespace quillmet
