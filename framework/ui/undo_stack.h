// undo_stack: the undo history of the text widgets. A widget describes each change as
// an undo_action that can apply and revert itself, collects the actions of one user
// step in an open group, and closes the group to push it onto its undo_history: at
// most 100 steps with a position between those that can be undone and those that can
// be redone. Undo reverts the step before the position (its actions last to first),
// redo applies the step at the position again (first to last); a new step drops what
// could still be redone, and beyond 100 steps the oldest one goes.
//
// Main thread. The history also holds a re-entrant mutex of its own around every
// operation on it; undo and redo call the actions, and through them the widget's
// change delegates, while holding it.
#pragma once

#include "framework/core/array.h"
#include "framework/core/mutex.h"
#include "framework/core/ring_queue.h"
#include "framework/core/string.h"

namespace tessel {

class undo_stack;

// One undoable change. Actions come from the general heap (new) and belong to the
// group that records them.
class undo_action {
public:
    virtual ~undo_action() = default;
    // Makes the change (the first time and on redo).
    virtual void apply(undo_stack& stack) = 0;
    // Takes it back.
    virtual void revert(undo_stack& stack) = 0;
};

// One user step.
struct undo_group {
    array<undo_action*> actions;  // in the order performed; owned
    string name;
    undo_stack* owner = nullptr;
    ~undo_group();
};

class undo_history {
public:
    static constexpr int32_t default_limit = 100;

    undo_history() = default;
    ~undo_history() { clear(); }
    undo_history(const undo_history&) = delete;
    undo_history& operator=(const undo_history&) = delete;

    bool can_undo();
    bool can_redo();
    // False when there was nothing to do.
    bool undo();
    bool redo();
    // Forgets every step.
    void clear();
    // Drops the redo part, pushes the group (taking it over) and trims to the limit.
    void push(undo_group* g);
    int32_t size() const { return groups.size(); }

    int32_t position = 0;  // steps that can be undone; groups[position...] can be redone
    int32_t limit = default_limit;
    ring_queue groups;  // of undo_group*, oldest first; owned
    mutex lock;
};

class undo_stack {
public:
    undo_stack();
    virtual ~undo_stack();
    undo_stack(const undo_stack&) = delete;
    undo_stack& operator=(const undo_stack&) = delete;

    undo_history* history() const { return m_history; }
    // Opens a group, pushing an open one first. True.
    virtual bool begin_group(const string& name);
    bool begin_unnamed_group() { return begin_group(string()); }
    // Applies the action and records it in the open group: true. With no group open the
    // action is applied and destroyed: false (the change cannot be undone).
    virtual bool perform(undo_action* action);
    // Records without applying; with no group open the action is destroyed: false.
    virtual bool add(undo_action* action);
    // Closes the open group and pushes it (an empty group is dropped); false when none
    // was open.
    virtual bool end_group();
    bool group_open() const { return m_open != nullptr; }

private:
    undo_history* m_history;
    undo_group* m_open = nullptr;
};

}  // namespace tessel
