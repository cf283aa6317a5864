/*
 * Checks that the horizontal and vertical layouts share space among children by weight, fixed
 * pixels, full size or preferred size. The helper builds a throwaway window and layout for each
 * case and reads back the children's widths. Other cases cover margins, spacing and UI scale,
 * hidden children, stacking from the top, scroll offset, and the spec list kept in step with the
 * children on add, add_first and remove.
 */
#include "framework/ui/layout.h"

#include "framework/ui/tests/ui_fixture.h"

using namespace tessel;
using ui_test::app_fixture;

namespace {

// A pooled widget subclass used as a child whose size spec is size_auto; the layout is expected to
// give it no width.
struct no_size : widget {
    TESSEL_POOLED_CLASS("test_no_size", 16);
};

}  // namespace

class layout_test : public app_fixture {
protected:
    // Lays out children of the given specs in a horizontal layout of width w at scale s
    // and gives their widths.
    std::vector<int> widths(std::vector<size_spec> specs, int w, float s = 1, int spacing = 0, int margin = 0,
                            std::vector<bool> hidden = {})
    {
        // The scale is set first so that spacing and margin are scaled when the layout places the
        // children.
        app.set_ui_scale(s);
        strong_ref<window> win = make_ref<window>();
        app.register_window(win.get());
        layout_params p;
        p.spacing = spacing;
        p.margin = margin;
        p.r = rect{0, 0, w, 10};
        strong_ref<layout> l = layout::horizontal(p);
        win->add_child(l.get());
        std::vector<strong_ref<widget>> kids;
        for (size_t i = 0; i < specs.size(); ++i) {
            strong_ref<widget> c = make_ref<widget>();
            // A hidden child is still added with its spec, so its width must be read through
            // is_visible rather than skipped.
            if (i < hidden.size() && hidden[i])
                c->flags |= flag_hidden;
            l->add(c.get(), specs[i]);
            kids.push_back(c);
        }
        std::vector<int> out;
        for (auto& c : kids)
            out.push_back(c->is_visible() ? c->m_rect.x1 - c->m_rect.x0 : -1);
        // The layout and window are detached before returning so that each call starts from an
        // empty application.
        l->remove_from_parent();
        app.unregister_window(win.get());
        return out;
    }
};

TEST_F(layout_test, weights_share_the_free_space)
{
    // 100 split three ways is 33 with one pixel left over, which goes to the first child.
    EXPECT_EQ(widths({size_weight(1), size_weight(1), size_weight(1)}, 100), (std::vector<int>{34, 33, 33}));
    EXPECT_EQ(widths({size_weight(1), size_weight(3)}, 100), (std::vector<int>{25, 75}));
    // Two thirds of 100 is 66.67, so the expected split is 67 and 33.
    EXPECT_EQ(widths({size_weight(2), size_weight(1)}, 100), (std::vector<int>{67, 33}));
    // The hidden second child takes neither its weight nor the 10-pixel gap, so the visible one
    // gets all 100.
    EXPECT_EQ(widths({size_weight(1), size_weight(2)}, 100, 1, 10, 0, {false, true}), (std::vector<int>{100, -1}));
    // Spacing 4 and margin 5 at scale 1.5: 6 and 8 pixels.
    EXPECT_EQ(widths({size_weight(1), size_weight(1)}, 100, 1.5f, 4, 5), (std::vector<int>{39, 39}));
    // size_px(-20) gives 20 pixels, and size_full() gives 10, the height of the layout's
    // rectangle; the weight takes the remaining 70.
    EXPECT_EQ(widths({size_px(-20), size_full(), size_weight(1)}, 100), (std::vector<int>{20, 10, 70}));
    // Fixed sizes past the extent: weights get nothing.
    EXPECT_EQ(widths({size_px(80), size_px(80), size_weight(1)}, 100), (std::vector<int>{80, 80, 0}));
}

// With size_auto and no preferred size the first child gets zero width, and the weighted child
// takes all 100.
TEST_F(layout_test, a_child_without_preferred_size_counts_as_zero)
{
    app.set_ui_scale(1);
    layout_params p;
    p.r = rect{0, 0, 100, 10};
    strong_ref<layout> l = layout::horizontal(p);
    strong_ref<widget> a = make_ref<no_size>(), b = make_ref<widget>();
    l->add(a.get(), size_auto());
    l->add(b.get(), size_weight(1));
    EXPECT_EQ(a->m_rect.x1 - a->m_rect.x0, 0);
    EXPECT_EQ(b->m_rect.x1 - b->m_rect.x0, 100);
}

TEST_F(layout_test, add_first_remove_scroll_and_stacking)
{
    layout_params p;
    p.r = rect{0, 0, 50, 100};
    p.margin = 3;
    p.stack_from_top = 1;
    strong_ref<layout> l = layout::vertical(p);
    strong_ref<widget> a = make_ref<widget>(), b = make_ref<widget>(), other = make_ref<widget>();
    // A plain add_child is refused: children enter a layout only through add or add_first,
    // together with a size spec.
    EXPECT_FALSE(l->add_child(a.get()));
    EXPECT_TRUE(l->add(a.get(), size_px(10)));
    EXPECT_TRUE(l->add(b.get(), size_px(20)));
    EXPECT_EQ(a->m_rect.y1, 97);  // the top edge minus the margin
    // With stacking from the top, the first 10-pixel child spans 97 down to 87.
    EXPECT_EQ(a->m_rect.y0, 87);
    // add_first with a child that is already present returns false, but it still moves that child
    // to the front and keeps its old spec of 20.
    EXPECT_FALSE(l->add_first(b.get(), size_px(99)));
    EXPECT_EQ(l->child(0), b.get());
    EXPECT_EQ(l->specs.data[0].value, 20);
    strong_ref<widget> holder = make_ref<widget>();
    EXPECT_TRUE(holder->add_child(other.get()));
    EXPECT_FALSE(l->add(other.get(), size_px(1)));  // has a parent already
    l->set_scroll_offset(5);
    // b is now first, at the top edge 97; a scroll offset of 5 moves it down to 92.
    EXPECT_EQ(b->m_rect.y1, 92);
    EXPECT_TRUE(l->remove_child(b.get()));
    EXPECT_FALSE(l->remove_child(b.get()));
    // Removing a child also removes its spec, so one spec is left for a.
    EXPECT_EQ(l->specs.count, 1);
    EXPECT_EQ(b->parent(), nullptr);
    double weight;
    // A child placed with a pixel spec has no weight to report or to change.
    EXPECT_FALSE(a->layout_weight(weight));
    strong_ref<widget> c = make_ref<widget>();
    l->add(c.get(), size_weight(2));
    ASSERT_TRUE(c->layout_weight(weight));
    EXPECT_EQ(weight, 2);
    EXPECT_TRUE(c->set_layout_weight(3, true));
    EXPECT_FALSE(a->set_layout_weight(3, true));
}
