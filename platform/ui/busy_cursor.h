// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// The application's hour-glass cursor as one state, not a stack: callers set
// and reset it unevenly (two sets and one reset happen), and one reset must
// bring the normal cursor back.
#pragma once

namespace ui {

class BusyCursor {
public:
    static void Set(bool busy);
    static bool IsSet();
};

} // namespace ui
