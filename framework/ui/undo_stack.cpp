/*
 * Groups undo actions into user steps and keeps those steps in a bounded history with a cursor.
 * undo_stack collects actions in one open group through begin_group, perform or add, and
 * end_group; end_group hands a non-empty group to undo_history::push. From then on the history
 * owns every pushed group, and each group owns its actions. undo and redo move the position by one
 * and call revert or apply on the group's actions with the group's owner stack, holding the
 * history's mutex the whole time.
 */
#include "framework/ui/undo_stack.h"

namespace tessel {

undo_group::~undo_group()
{
    for (undo_action* a : actions)
        delete a;
}

bool undo_history::can_undo()
{
    mutex::lock held(lock);
    return position > 0;
}

bool undo_history::can_redo()
{
    mutex::lock held(lock);
    return position < groups.size();
}

bool undo_history::undo()
{
    mutex::lock held(lock);
    if (position <= 0)
        return false;
    --position;
    undo_group* g = static_cast<undo_group*>(groups.at(position));
    // Reverts last to first, so each action sees the state its own apply left. The post-decrement
    // test runs the body with i = count-1 down to 0.
    for (int32_t i = g->actions.count; i-- > 0;)
        g->actions[i]->revert(*g->owner);
    return true;
}

bool undo_history::redo()
{
    mutex::lock held(lock);
    if (position >= groups.size())
        return false;
    // The group is read before position moves, because groups[position] is the first step that can
    // be redone.
    undo_group* g = static_cast<undo_group*>(groups.at(position));
    ++position;
    for (int32_t i = 0; i < g->actions.count; ++i)
        g->actions[i]->apply(*g->owner);
    return true;
}

void undo_history::clear()
{
    mutex::lock held(lock);
    while (!groups.is_empty())
        delete static_cast<undo_group*>(groups.pop_front());
    groups.release();
    position = 0;
}

void undo_history::push(undo_group* g)
{
    mutex::lock held(lock);
    // A new step discards every group at or after position, which are the steps that could still
    // be redone.
    while (groups.size() > position)
        delete static_cast<undo_group*>(groups.pop_back());
    groups.push_back(g);
    ++position;
    // Trimming removes from the front and lowers position for each removed group. Example: limit
    // 100 and 101 groups at position 101 become 100 groups at position 100.
    while (groups.size() > limit) {
        if (position > 0)
            --position;
        delete static_cast<undo_group*>(groups.pop_front());
    }
}

undo_stack::undo_stack() : m_history(new undo_history()) {}

undo_stack::~undo_stack()
{
    delete m_history;
    delete m_open;
}

bool undo_stack::begin_group(const string& name)
{
    // Groups never nest: opening a group while one is open closes and pushes the open one first.
    if (m_open)
        end_group();
    m_open = new undo_group();
    m_open->name = name;
    m_open->owner = this;
    return true;
}

bool undo_stack::perform(undo_action* action)
{
    if (!action)
        return false;
    if (!m_open) {
        action->apply(*this);
        delete action;
        return false;
    }
    m_open->actions.push(action);
    action->apply(*this);
    return true;
}

bool undo_stack::add(undo_action* action)
{
    if (!m_open) {
        delete action;
        return false;
    }
    if (action)
        m_open->actions.push(action);
    return true;
}

bool undo_stack::end_group()
{
    if (!m_open)
        return false;
    undo_group* g = m_open;
    m_open = nullptr;
    if (g->actions.is_empty())
        delete g;
    else
        m_history->push(g);
    return true;
}

}  // namespace tessel
