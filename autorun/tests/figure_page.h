// A page window whose root panel holds objects of the given kinds side by side (100 x 60 each,
// 110 pixels apart), shown with their views built; freed with the fixture.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "autorun/lookup.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"

namespace autorun::test {

struct Page {
  PageWindow *window = new PageWindow;
  std::vector<AuObject *> objects;
  explicit Page(std::initializer_list<uint8_t> kinds) {
    AuObject &root = window->page().rootObject;
    int left = 0;
    for (uint8_t kind : kinds) {
      auto object = NewAuObject();
      object->objectType = kind;
      object->name = ObjectTypeName(kind) + std::to_string(objects.size());
      EXPECT_TRUE(CreateObjectControl(*object, root.control.get(), &window->page(), nullptr));
      object->control->left = left;
      object->control->width = 100;
      object->control->height = 60;
      left += 110;
      objects.push_back(object.get());
      root.children.push_back(std::move(object));
    }
    window->resize(800, 200);
    window->RebuildViews();
    window->show();
  }
  ~Page() { delete window; }
  QWidget *View(int i) const { return ViewOfObject(window->RootView(), *objects[i]); }
  template <typename T>
  T &Control(int i) const { return static_cast<T &>(*objects[i]->control); }
};

}  // namespace autorun::test
