#pragma once
// Qt's raster engine splits large image conversions and fills over its
// global thread pool, which starts a thread per core the first time and keeps
// them (and their stacks and heaps) for the program's life. The table paints
// small rectangles of one persistent surface, so one helper thread is enough.
// Call once at start, after the QApplication exists and before the first window.
void KeepPaintThreadsFew();
