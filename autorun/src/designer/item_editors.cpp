// The menu editor (a menu's items as a tree of working records) and the list item editor (a
// ListBox's or DropDownList's items as working copies beside a preview list). Both copy the value
// in, edit the copies and rebuild the value on a confirmed change.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "autorun/designer/editors.h"
#include "dialog_parts.h"
#include "autorun/list_controls.h"
#include "autorun/stream.h"
#include "autorun/ui/object_views.h"

namespace autorun {

namespace {

using namespace dialogs;


// A bitmap's file image of image, bottom row first: 24 bits a pixel, or with alpha 32 bits a pixel
// under a version 4 header whose masks include the alpha byte.
std::vector<uint8_t> BitmapBytes(const QImage &source, bool alpha) {
  // The source is converted to 32 bits a pixel either way, so each pixel can be read with pixel();
  // in the 24-bit case the fourth byte is dropped when the rows are written.
  const QImage image = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const uint32_t w = static_cast<uint32_t>(image.width()), h = static_cast<uint32_t>(image.height());
  const uint32_t bits = alpha ? 32 : 24;
  // Each row is padded to a whole number of 4-byte words. For example, w = 3 at 24 bits gives (72
  // + 31) / 32 * 4 = 12 bytes: 9 bytes of pixels and 3 bytes of zero padding. At 32 bits there is
  // never any padding.
  const uint32_t stride = (w * bits + 31) / 32 * 4;
  // 40 is the size of the basic info header and 108 is the size of the version 4 header. The
  // 14-byte file header comes before either one, so the pixel data starts at offset 54 or 122.
  const uint32_t header = alpha ? 108 : 40;
  const uint32_t offset = 14 + header;
  std::vector<uint8_t> out;
  out.reserve(offset + stride * h);
  // Every field is written little-endian, low byte first; u32 is built from two u16 writes.
  auto u16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&u16](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  // The file header holds the whole file size, four reserved zero bytes, and then the offset of
  // the pixel data.
  u32(offset + stride * h);
  u32(0);
  u32(offset);
  u32(header);
  u32(w);
  u32(h);  // positive: bottom row first
  u16(1);
  u16(bits);
  u32(alpha ? 3 : 0);  // BI_BITFIELDS with the masks below, else BI_RGB
  u32(stride * h);
  u32(2835);  // 72 dots an inch
  u32(2835);
  // Zero for the palette colour count and the important colour count, since neither depth uses a
  // palette.
  u32(0);
  u32(0);
  if (alpha) {
    // These are the red, green, blue and alpha masks. They match the B, G, R, A byte order that
    // the pixel loop writes.
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) u32(mask);
    u32(0x73524742);                    // "sRGB"
    for (int i = 0; i < 12; ++i) u32(0);  // end points and gamma, unused with sRGB
  }
  // Rows run from h - 1 down to 0. The y-- > 0 test lets the unsigned counter stop without
  // wrapping, and with h = 0 no rows are written.
  for (uint32_t y = h; y-- > 0;) {
    const size_t rowStart = out.size();
    for (uint32_t x = 0; x < w; ++x) {
      const QRgb p = image.pixel(static_cast<int>(x), static_cast<int>(y));
      out.push_back(static_cast<uint8_t>(qBlue(p)));
      out.push_back(static_cast<uint8_t>(qGreen(p)));
      out.push_back(static_cast<uint8_t>(qRed(p)));
      if (alpha) out.push_back(static_cast<uint8_t>(qAlpha(p)));
    }
    // Appends the zero padding that brings the row up to stride; a 32-bit row is already exactly
    // stride long.
    out.resize(rowStart + stride, 0);
  }
  return out;
}

// An icon's graphic made transparent as a bitmap is: the colour of its bottom-left pixel becomes
// see-through, kept in the bitmap as its alpha so that the player draws it so too. Other graphics
// carry their own transparency (or, as JPEG, none), and a bitmap with an alpha channel keeps it.
void MakeIconTransparent(Picture &icon) {
  // Only TBitmap pictures are changed; every other class name returns with the icon untouched.
  if (icon.className != "TBitmap") return;
  QImage image = DecodePicture(icon);
  // Bitmaps that fail to decode, and bitmaps that already carry alpha, are left as they are.
  if (image.isNull() || image.hasAlphaChannel()) return;
  image = image.convertToFormat(QImage::Format_ARGB32);
  // The key colour is the RGB of the bottom-left pixel with alpha ignored. The image is not null
  // here, so height() - 1 is a valid row.
  const QRgb key = image.pixel(0, image.height() - 1) & RGB_MASK;
  for (int y = 0; y < image.height(); ++y) {
    // In ARGB32 each scan line is a run of QRgb values. Masking a matching pixel with RGB_MASK
    // sets its alpha to 0; every other pixel keeps the alpha of 255 that the conversion gave it.
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] & RGB_MASK) == key) line[x] &= RGB_MASK;
  }
  // The icon stays a TBitmap, but its bytes are replaced with a 32-bit version-4 file that stores
  // the transparency as alpha.
  icon.bytes = BitmapBytes(image, true);
}

// A menu item's bitmap from the picture chosen for it: a bitmap stays as it is; another graphic is
// drawn at the top left of a white bitmap of its size (menu bitmaps have no transparency); an empty
// picture gives no bitmap.
Picture MenuBitmap(const Picture &picture) {
  // The picture is decoded first so that an empty or undecodable picture can be spotted.
  const QImage image = DecodePicture(picture);
  // A null image returns the picture unchanged; this covers an empty picture and also any
  // non-bitmap that fails to decode.
  if (picture.className == "TBitmap" || image.isNull()) return picture;
  // Because the bitmap is filled with white, any transparent area of the source ends up white
  // after drawing.
  QImage bitmap(image.size(), QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  QPainter painter(&bitmap);
  painter.drawImage(0, 0, image);
  // The painter is ended before the bitmap's pixels are read by BitmapBytes.
  painter.end();
  Picture result;
  result.className = "TBitmap";
  result.bytes = BitmapBytes(bitmap, false);
  return result;
}

// ---- short cut texts: the virtual-key code in the low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000 ----

struct KeyName {
  // Virtual-key code in the range 0–255, as it sits in the low byte of a short cut.
  uint16_t key;
  const char *name;
};
// Names for the keys that are neither letters, digits nor function keys; KeyText searches this
// table last.
const KeyName kKeyNames[] = {{0x08, "BkSp"}, {0x2D, "Ins"}, {0x2E, "Del"}, {0x0D, "Enter"}, {0x1B, "Esc"},
                             {0x20, "Space"}, {0x09, "Tab"}};

std::string KeyText(uint16_t key) {
  // Letters and digits have virtual-key codes equal to their ASCII codes, so the character itself
  // is the text.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  // F1 to F12 are codes 0x70 to 0x7B. For example, 0x70 - 0x6F = 1 gives "F1", and 0x7B gives
  // "F12".
  if (key >= 0x70 && key <= 0x7B) return "F" + std::to_string(key - 0x6F);
  for (const KeyName &name : kKeyNames)
    if (name.key == key) return name.name;
  // An empty string means the key has no name; both callers treat that as "no short cut".
  return {};
}

std::string ShortCutToText(uint16_t code) {
  // For example, 0x4041 has low byte 0x41, which is 'A', plus Ctrl, and gives "Ctrl+A". The
  // modifier order is always Shift, Ctrl, Alt, the same order the preset list uses.
  const std::string key = KeyText(code & 0xFF);
  // A code whose key has no name gives empty text even if modifier bits are set.
  if (key.empty()) return {};
  std::string text;
  if (code & 0x2000) text += "Shift+";
  if (code & 0x4000) text += "Ctrl+";
  if (code & 0x8000) text += "Alt+";
  return text + key;
}

// This reverses ShortCutToText. For example, "Shift+Ctrl+F1" adds 0x2000, then 0x4000, leaving
// "F1", and returns 0x6070. Modifiers may come in any order, and a repeated modifier just ORs in
// again.
uint16_t TextToShortCut(std::string text) {
  uint16_t modifiers = 0;
  for (;;) {
    const size_t plus = text.find('+');
    // Splitting stops when there is no '+' left, or when '+' is the last character. In the second
    // case the whole remainder (for example "Ctrl+") is tried as a key name and fails.
    if (plus == std::string::npos || plus + 1 >= text.size()) break;
    const std::string part = text.substr(0, plus);
    if (part == "Shift") modifiers |= 0x2000;
    else if (part == "Ctrl") modifiers |= 0x4000;
    else if (part == "Alt") modifiers |= 0x8000;
    else return 0;
    text = text.substr(plus + 1);
  }
  // Every code from 1 to 255 is tried and the first one whose name matches wins. Empty or unknown
  // text never matches, so it gives 0.
  for (uint16_t key = 1; key < 0x100; ++key)
    if (!KeyText(key).empty() && KeyText(key) == text) return static_cast<uint16_t>(modifiers | key);
  return 0;
}

// These are the preset entries for the editable short cut combo. Each one is in the form
// TextToShortCut accepts.
std::vector<std::string> ShortCutTexts() {
  std::vector<std::string> texts;
  for (char c = 'A'; c <= 'Z'; ++c) texts.push_back(std::string("Ctrl+") + c);
  for (char c = 'A'; c <= 'Z'; ++c) texts.push_back(std::string("Ctrl+Alt+") + c);
  for (const char *prefix : {"", "Ctrl+", "Shift+", "Shift+Ctrl+"})
    for (int f = 1; f <= 12; ++f) texts.push_back(prefix + std::string("F") + std::to_string(f));
  for (const char *text : {"Ins", "Shift+Ins", "Ctrl+Ins", "Del", "Shift+Del", "Ctrl+Del", "Alt+BkSp",
                           "Shift+Alt+BkSp"})
    texts.push_back(text);
  return texts;
}

// ---- the menu editor ----

struct ItemData {
  // Working record for one tree node, copied from a MenuItem by Load and turned back by Build. The
  // caption has no '&', and hint holds only the hint text, with the OnClick actions kept
  // separately in actions.
  uint16_t shortCut = 0;
  bool radioItem = false;
  uint8_t groupIndex = 0;
  bool enabled = true, isDefault = false, checked = false, autoCheck = false, visible = true;
  Picture bitmap;
  std::string caption, hint;
  AuActions actions;
};

// A tree whose drop puts the dragged node, with its branch, just before the target as its sibling.
class MenuTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  // Called with the dragged node and the node under the drop point; it does the actual move.
  std::function<void(QTreeWidgetItem *moved, QTreeWidgetItem *target)> onMove;

 protected:
  // The drop is accepted with IgnoreAction, so the base class moves nothing itself. The dragged
  // node is taken to be the current item. Nothing happens when the drop lands on empty space or on
  // the node itself.
  void dropEvent(QDropEvent *event) override {
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    QTreeWidgetItem *moved = currentItem();
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (onMove && moved && target && moved != target) onMove(moved, target);
  }
};

// Modal editor for a MenuItems value. The tree holds one node per menu item, and data_ maps each
// node to its ItemData. The form fields always show and edit the record of the current node.
class MenuEditorForm : public QDialog {
 public:
  // The widgets are built before Load and ShowSelected run, and the signals are connected only
  // after loading, so filling the tree and the first display record no edits.
  explicit MenuEditorForm(const MenuItems &menu) {
    setObjectName("MenuEditorForm");
    setWindowTitle("Menu Editor");
    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    tree_ = new MenuTree(this);
    tree_->setObjectName("menuTree");
    tree_->setHeaderHidden(true);
    tree_->setDragEnabled(true);
    tree_->setAcceptDrops(true);
    // InternalMove lets nodes be dragged within this tree only; MenuTree::dropEvent decides where
    // they land.
    tree_->setDragDropMode(QAbstractItemView::InternalMove);
    body->addWidget(tree_);
    auto *side = new QVBoxLayout;
    auto *buttons = new QHBoxLayout;
    QPushButton *addRoot = AddButton(this, buttons, "Add Root Item", "addRootButton");
    addSub_ = AddButton(this, buttons, "Add Sub Item", "addSubButton");
    delete_ = AddButton(this, buttons, "Delete Item", "deleteButton");
    side->addLayout(buttons);
    group_ = new QGroupBox("Menu Item Properties", this);
    auto *form = new QFormLayout(group_);
    caption_ = new QLineEdit(group_);
    caption_->setObjectName("caption");
    form->addRow("Caption:", caption_);
    shortCut_ = new QComboBox(group_);
    shortCut_->setObjectName("shortCut");
    // The combo is editable, so any text may be typed; text that TextToShortCut cannot parse is
    // stored as short cut 0.
    shortCut_->setEditable(true);
    for (const std::string &text : ShortCutTexts()) shortCut_->addItem(QString::fromStdString(text));
    form->addRow("Shot Cut:", shortCut_);
    auto *imageRow = new QHBoxLayout;
    image_ = new PictureBox(group_);
    image_->setObjectName("image");
    image_->setFixedSize(24, 24);
    image_->setFrameStyle(QFrame::Box);
    imageRow->addWidget(image_);
    QPushButton *select = AddButton(group_, imageRow, "Select...", "selectImageButton");
    // Clicking the image preview acts like pressing Select.
    image_->onClick = [select] { select->click(); };
    form->addRow("Image:", imageRow);
    // This order must match the field array in the slot below and the flag array in ShowSelected,
    // since all three are indexed by i.
    const char *checks[6] = {"Enabled", "Visible", "Checked", "AutoCheck", "Default", "RadioItem"};
    for (int i = 0; i < 6; ++i) {
      check_[i] = new QCheckBox(checks[i], group_);
      check_[i]->setObjectName(QString(checks[i]).toLower());
      form->addRow(check_[i]);
      // The slot uses clicked rather than toggled, so setChecked in ShowSelected does not fire it.
      // Edit() also returns null while the fields are being filled.
      connect(check_[i], &QCheckBox::clicked, this, [this, i](bool on) {
        if (ItemData *d = Edit()) {
          bool *fields[6] = {&d->enabled, &d->visible, &d->checked, &d->autoCheck, &d->isDefault, &d->radioItem};
          *fields[i] = on;
          modified_ = true;
        }
      });
    }
    groupIndex_ = new QSpinBox(group_);
    groupIndex_->setObjectName("groupIndex");
    // The range matches the uint8_t groupIndex of ItemData.
    groupIndex_->setRange(0, 255);
    form->addRow("GroupIndex:", groupIndex_);
    auto *actionsRow = new QHBoxLayout;
    actionsBox_ = new QPushButton(group_);
    actionsBox_->setObjectName("actionsBox");
    actionsBox_->setFlat(true);
    actionsRow->addWidget(actionsBox_);
    QPushButton *actions = AddButton(group_, actionsRow, "...", "actionsButton");
    form->addRow("OnClick:", actionsRow);
    side->addWidget(group_);
    body->addLayout(side);
    layout->addLayout(body);
    AddOkCancel(this, layout, accepted_);

    // Every top-level item is loaded with its branch. Clearing the current item then starts the
    // editor with nothing selected and the property group disabled.
    for (const auto &item : menu) Load(nullptr, *item);
    tree_->setCurrentItem(nullptr);
    ShowSelected();

    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelected(); });
    connect(addRoot, &QPushButton::clicked, this, [this] { AddItem(nullptr); });
    connect(addSub_, &QPushButton::clicked, this, [this] {
      if (QTreeWidgetItem *node = tree_->currentItem()) AddItem(node);
    });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteItem(); });
    // A caption edit also renames the node in the tree, keeping the tree text and the record in
    // step.
    connect(caption_, &QLineEdit::textChanged, this, [this](const QString &text) {
      if (ItemData *d = Edit()) {
        d->caption = text.toStdString();
        tree_->currentItem()->setText(0, text);
        modified_ = true;
      }
    });
    // Fires both for typing and for picking a preset. Unparsable text stores 0.
    connect(shortCut_, &QComboBox::editTextChanged, this, [this](const QString &text) {
      if (ItemData *d = Edit()) {
        d->shortCut = TextToShortCut(text.toStdString());
        modified_ = true;
      }
    });
    connect(groupIndex_, &QSpinBox::valueChanged, this, [this](int value) {
      if (ItemData *d = Edit()) {
        d->groupIndex = static_cast<uint8_t>(value);
        modified_ = true;
      }
    });
    // Uses Selected() rather than Edit(), since it only runs on a button press, never during
    // filling. Nothing is marked modified when EditActions returns false.
    auto editActions = [this] {
      ItemData *d = Selected();
      if (!d || !EditActions(d->actions, false, 0, 0, "Actions (OnClick)")) return;
      actionsBox_->setText(QString::fromStdString(ListText(d->actions)));
      modified_ = true;
    };
    connect(actions, &QPushButton::clicked, this, editActions);
    connect(actionsBox_, &QPushButton::clicked, this, editActions);
    // The picture is edited on a copy, so the item's bitmap changes only when EditPicture returns
    // true; MenuBitmap then turns the choice into a bitmap.
    connect(select, &QPushButton::clicked, this, [this] {
      ItemData *d = Selected();
      if (!d) return;
      Picture picture = d->bitmap;
      if (!EditPicture(picture, false)) return;
      d->bitmap = MenuBitmap(picture);
      ShowImage(*d);
      modified_ = true;
    });
    tree_->onMove = [this](QTreeWidgetItem *moved, QTreeWidgetItem *target) {
      // Walks up from the target; if the dragged node is one of its ancestors, the move would put
      // a branch inside itself, so it is refused.
      for (QTreeWidgetItem *up = target; up; up = up->parent())
        if (up == moved) return;  // not into its own branch
      // The node is taken out before the target's index is read. For example, moving sibling 0
      // before sibling 3 leaves the target at index 2, and inserting at 2 puts the node just
      // before it. The node keeps its pointer, so its data_ record still matches.
      TakeNode(moved);
      QTreeWidgetItem *parent = target->parent();
      const int at = parent ? parent->indexOfChild(target) : tree_->indexOfTopLevelItem(target);
      if (parent) parent->insertChild(at, moved);
      else tree_->insertTopLevelItem(at, moved);
      tree_->setCurrentItem(moved);
      modified_ = true;
    };
  }

  // True only when OK was pressed and at least one change was made; otherwise EditMenu leaves the
  // menu as it was.
  bool Confirmed() const { return accepted_ && modified_; }

  // Replaces the whole menu with items rebuilt from the top-level nodes, in their current tree
  // order.
  void Rebuild(MenuItems &menu) {
    menu.clear();
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) menu.push_back(Build(tree_->topLevelItem(i)));
  }

 private:
  void Load(QTreeWidgetItem *parent, const MenuItem &item) {
    auto data = std::make_unique<ItemData>();
    data->caption = item.caption;
    // Every '&' is dropped from the caption, so a rebuilt menu carries captions without them.
    data->caption.erase(std::remove(data->caption.begin(), data->caption.end(), '&'), data->caption.end());
    data->shortCut = item.shortCut;
    data->bitmap = item.bitmap;
    data->radioItem = item.radioItem;
    data->groupIndex = item.groupIndex;
    data->enabled = item.enabled;
    data->isDefault = item.isDefault;
    data->checked = item.checked;
    data->autoCheck = item.autoCheck;
    data->visible = item.visible;
    // The stored hint is split into its text, kept in hint, and its OnClick actions; Build joins
    // them again with ActionsToHint.
    data->hint = ExtractHintText(item.hint);
    HintToActions(item.hint, data->actions);
    QTreeWidgetItem *node = NewNode(parent, std::move(data));
    for (const auto &sub : item.items) Load(node, *sub);
  }

  // Appends the node at the end of its parent, or of the top level when parent is null. data_
  // takes ownership of the record. The parent is expanded so the new child is visible.
  QTreeWidgetItem *NewNode(QTreeWidgetItem *parent, std::unique_ptr<ItemData> data) {
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    node->setText(0, QString::fromStdString(data->caption));
    node->setFlags(node->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    data_[node] = std::move(data);
    if (parent) parent->setExpanded(true);
    return node;
  }

  // Recursive: each node's children become the item's sub-items in order. data_.at finds a record
  // for every node, since all nodes are made through NewNode.
  std::unique_ptr<MenuItem> Build(QTreeWidgetItem *node) {
    auto item = std::make_unique<MenuItem>();
    const ItemData &d = *data_.at(node);
    item->caption = d.caption;
    item->shortCut = d.shortCut;
    item->radioItem = d.radioItem;
    item->groupIndex = d.groupIndex;
    item->enabled = d.enabled;
    item->isDefault = d.isDefault;
    item->checked = d.checked;
    item->autoCheck = d.autoCheck;
    item->visible = d.visible;
    item->bitmap = d.bitmap;
    ActionsToHint(item->hint, d.hint, d.actions);
    for (int i = 0; i < node->childCount(); ++i) item->items.push_back(Build(node->child(i)));
    return item;
  }

  // Null when there is no current node or it has no record.
  ItemData *Selected() const {
    QTreeWidgetItem *node = tree_->currentItem();
    auto found = node ? data_.find(node) : data_.end();
    return found == data_.end() ? nullptr : found->second.get();
  }
  // Returns null while ShowSelected fills the fields, so the change signals that filling raises
  // neither write back nor set modified_.
  ItemData *Edit() const { return filling_ ? nullptr : Selected(); }

  void ShowImage(const ItemData &d) {
    image_->clear();
    // PictureImage gives a null pixmap for an empty bitmap, leaving the box blank after clear().
    image_->setPixmap(PictureImage(d.bitmap, image_->size()));
  }

  // With no selection, the buttons and the property group are disabled, and the fields keep
  // whatever they showed last.
  void ShowSelected() {
    filling_ = true;
    ItemData *d = Selected();
    addSub_->setEnabled(d);
    delete_->setEnabled(d);
    group_->setEnabled(d);
    if (d) {
      caption_->setText(QString::fromStdString(d->caption));
      shortCut_->setEditText(QString::fromStdString(ShortCutToText(d->shortCut)));
      ShowImage(*d);
      const bool flags[6] = {d->enabled, d->visible, d->checked, d->autoCheck, d->isDefault, d->radioItem};
      for (int i = 0; i < 6; ++i) check_[i]->setChecked(flags[i]);
      groupIndex_->setValue(d->groupIndex);
      actionsBox_->setText(QString::fromStdString(ListText(d->actions)));
    }
    filling_ = false;
  }

  void AddItem(QTreeWidgetItem *parent) {
    std::set<std::string> names;
    const int count = parent ? parent->childCount() : tree_->topLevelItemCount();
    // The new item's caption and hint both come from FirstFreeName with base "MenuItem", checked
    // against the hints of the items at that level. The new node becomes current so its fields
    // show at once.
    for (int i = 0; i < count; ++i) names.insert(data_.at(parent ? parent->child(i) : tree_->topLevelItem(i))->hint);
    auto data = std::make_unique<ItemData>();
    data->hint = data->caption = FirstFreeName("MenuItem", names);
    tree_->setCurrentItem(NewNode(parent, std::move(data)));
    modified_ = true;
  }

  // Removes the records of a whole branch from data_, children first, so that no key outlives its
  // deleted node.
  void Forget(QTreeWidgetItem *node) {
    for (int i = 0; i < node->childCount(); ++i) Forget(node->child(i));
    data_.erase(node);
  }

  // Detaches the node from its parent or the top level without deleting it, as both moving and
  // deleting need.
  void TakeNode(QTreeWidgetItem *node) {
    if (QTreeWidgetItem *parent = node->parent()) parent->takeChild(parent->indexOfChild(node));
    else tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(node));
  }

  void DeleteItem() {
    QTreeWidgetItem *node = tree_->currentItem();
    if (!node) return;
    // The records are forgotten before the node is deleted; deleting a QTreeWidgetItem also
    // deletes its children, whose pointers are data_ keys.
    Forget(node);
    TakeNode(node);
    delete node;
    modified_ = true;
    // Refreshes the fields and buttons for whichever node is current after the removal.
    ShowSelected();
  }

  MenuTree *tree_;
  QPushButton *addSub_, *delete_, *actionsBox_;
  QGroupBox *group_;
  QLineEdit *caption_;
  QComboBox *shortCut_;
  PictureBox *image_;
  QCheckBox *check_[6];
  QSpinBox *groupIndex_;
  // One owned record per tree node, keyed by the node's pointer.
  std::map<QTreeWidgetItem *, std::unique_ptr<ItemData>> data_;
  // filling_ is true only inside ShowSelected.
  bool accepted_ = false, modified_ = false, filling_ = false;
};

// ---- the list item editor ----

std::unique_ptr<ListBoxItem> CopyItem(const ListBoxItem &item) {
  // Deep copy by writing the item to a memory stream and reading it back; returns null if either
  // step fails.
  MemoryStream stream;
  auto copy = std::make_unique<ListBoxItem>();
  if (!WriteListBoxItem(&stream, item)) return nullptr;
  stream.Seek(0);
  if (!ReadListBoxItem(&stream, *copy)) return nullptr;
  return copy;
}

// Modal editor for the items of a list control. items_ and the preview rows are kept parallel, so
// row i of the preview always shows items_[i].
class ListItemsForm : public QDialog {
 public:
  // Each control item is copied in. If a copy fails, failed_ is set and loading stops, and
  // EditListItems then gives up without showing the dialog. control_ must outlive the form, since
  // WriteBack writes through it.
  explicit ListItemsForm(EntryListControl &control) : control_(control) {
    setObjectName("ListItemsForm");
    setWindowTitle("List Item Editor");
    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    preview_ = new QListWidget(this);
    preview_->setObjectName("preview");
    preview_->setFixedSize(265, 321);
    // The preview uses the control's own icon size, so the icons show at the size they will have.
    preview_->setIconSize(QSize(control.iconWidth, control.iconHeight));
    body->addWidget(preview_);
    auto *side = new QVBoxLayout;
    auto *buttons = new QHBoxLayout;
    QPushButton *add = AddButton(this, buttons, "&Add Item", "addButton");
    delete_ = AddButton(this, buttons, "&Delete Item", "deleteButton");
    clear_ = AddButton(this, buttons, "C&lear", "clearButton");
    up_ = AddButton(this, buttons, "Move Up", "upButton");
    down_ = AddButton(this, buttons, "Move Down", "downButton");
    side->addLayout(buttons);
    // No default-icon button and no note. The callback gets 0 for OnSelect and 1 for
    // SelectActions.
    props_ = AddItemProperties(this, false, nullptr, [this](int which) { EditItemActions(which); });
    side->addWidget(props_.group);
    body->addLayout(side);
    layout->addLayout(body);
    AddOkCancel(this, layout, accepted_);

    for (const auto &item : control.items) {
      auto copy = CopyItem(*item);
      if (!copy) {
        failed_ = true;
        break;
      }
      Append(std::move(copy));
    }
    // Starts with the first item selected when there is one.
    if (!items_.empty()) preview_->setCurrentRow(0);
    ShowSelection();

    connect(preview_, &QListWidget::currentRowChanged, this, [this] { ShowSelection(); });
    connect(add, &QPushButton::clicked, this, [this] {
      std::set<std::string> names;
      for (const auto &item : items_) names.insert(item->name);
      auto item = std::make_unique<ListBoxItem>();
      // The new item's name and caption both come from FirstFreeName with base "ListItem", checked
      // against the names of the working items.
      item->name = item->caption = FirstFreeName("ListItem", names);
      Append(std::move(item));
      preview_->setCurrentRow(static_cast<int>(items_.size()) - 1);
      modified_ = true;
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
      const int row = preview_->currentRow();
      if (row < 0) return;
      // The item is removed from items_ and from the preview at the same row, keeping the two
      // parallel. The removed row's widget item is deleted.
      items_.erase(items_.begin() + row);
      delete preview_->takeItem(row);
      modified_ = true;
      ShowSelection();
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
      if (items_.empty()) return;
      items_.clear();
      preview_->clear();
      modified_ = true;
      ShowSelection();
    });
    connect(up_, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { Move(1); });
    // The caption is written to both the working item and its preview row. Nothing is written
    // while filling or with no selection.
    connect(props_.caption, &QLineEdit::textChanged, this, [this](const QString &text) {
      const int row = preview_->currentRow();
      if (filling_ || row < 0) return;
      items_[static_cast<size_t>(row)]->caption = text.toStdString();
      preview_->item(row)->setText(text);
      modified_ = true;
    });
    // The icon is edited in place on the working item. A changed bitmap icon is then made
    // transparent by its bottom-left colour, and both the preview row and the property fields are
    // refreshed.
    auto editIcon = [this] {
      const int row = preview_->currentRow();
      if (row < 0) return;
      Picture &icon = items_[static_cast<size_t>(row)]->icon;
      if (!EditPicture(icon, false)) return;
      MakeIconTransparent(icon);
      modified_ = true;
      ShowItem(row);
      ShowSelection();
    };
    connect(props_.select, &QPushButton::clicked, this, editIcon);
  }

  // True when copying the control's items into the form failed.
  bool Failed() const { return failed_; }
  bool Confirmed() const { return accepted_ && modified_; }

  // Replaces the control's items with fresh copies of the working items; copying stops at the
  // first copy that fails. For a single-select ListBox, the index of the last selected item
  // becomes itemIndex; for example, if items 1 and 3 are selected, itemIndex becomes 3.
  void WriteBack() {
    control_.ClearItems();
    auto *listBox = dynamic_cast<ListBoxControl *>(&control_);
    for (size_t i = 0; i < items_.size(); ++i) {
      auto copy = CopyItem(*items_[i]);
      if (!copy) break;
      if (listBox && copy->selected && !listBox->multiSelect) listBox->itemIndex = static_cast<int32_t>(i);
      control_.items.push_back(std::move(copy));
    }
    control_.Changed();
  }

 private:
  // The preview row is added before the item is pushed, so both hold the same count when ShowItem
  // reads the last index.
  void Append(std::unique_ptr<ListBoxItem> item) {
    preview_->addItem(QString::fromStdString(item->caption));
    items_.push_back(std::move(item));
    ShowItem(static_cast<int>(items_.size()) - 1);
  }

  // A picture that gives no pixmap clears the row's icon.
  void ShowItem(int row) {
    const QPixmap icon = PictureImage(items_[static_cast<size_t>(row)]->icon, preview_->iconSize());
    preview_->item(row)->setIcon(icon.isNull() ? QIcon() : QIcon(icon));
  }

  // For example, row 2 with step -1 swaps items 2 and 1 and moves the same QListWidgetItem to row
  // 1. A step past either end does nothing.
  void Move(int step) {
    const int row = preview_->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= static_cast<int>(items_.size())) return;
    std::swap(items_[static_cast<size_t>(row)], items_[static_cast<size_t>(to)]);
    QListWidgetItem *item = preview_->takeItem(row);
    preview_->insertItem(to, item);
    preview_->setCurrentRow(to);
    modified_ = true;
    ShowSelection();
  }

  // The box button at index which is passed along so the edited action list can be shown in it; a
  // change made there marks the form modified.
  void EditItemActions(int which) {
    const int row = preview_->currentRow();
    if (row >= 0 && EditItemActionList(*items_[static_cast<size_t>(row)], which, props_.box[static_cast<size_t>(which)]))
      modified_ = true;
  }

  // Up is enabled only past the first row and Down only before the last, so a single item can move
  // neither way.
  void ShowSelection() {
    filling_ = true;
    const int row = preview_->currentRow();
    const int count = static_cast<int>(items_.size());
    const bool selected = row >= 0 && row < count;
    clear_->setEnabled(count > 0);
    up_->setEnabled(selected && row > 0 && count >= 2);
    down_->setEnabled(selected && row < count - 1 && count >= 2);
    delete_->setEnabled(selected);
    props_.select->setEnabled(selected);
    props_.group->setEnabled(selected);
    ShowItemProperties(props_, selected ? items_[static_cast<size_t>(row)].get() : nullptr);
    filling_ = false;
  }

  // Reference to the edited control; only WriteBack changes it.
  EntryListControl &control_;
  std::vector<std::unique_ptr<ListBoxItem>> items_;
  QListWidget *preview_;
  QPushButton *delete_, *clear_, *up_, *down_;
  ItemProperties props_;
  // failed_ is set only while copying in the constructor.
  bool accepted_ = false, modified_ = false, filling_ = false, failed_ = false;
};

// ---- the status bar panel and list view column editors ----

// One panel or column as the editor's row shows it.
struct PanelRow {
  // Caption text of the panel or column.
  std::string caption;
  // Alignment code as stored on the panel or column.
  uint8_t alignment;  // 0 left, 1 right, 2 centre; anything else shows empty
  // Width as stored; it is shown and edited as text in the row's third column.
  int32_t width;
};

const char *AlignmentText(uint8_t alignment) {
  // Any other value gives "", which matches no combo entry when shown, and Rows reads it back as
  // 0, Left.
  return alignment == 0 ? "Left" : alignment == 1 ? "Right" : alignment == 2 ? "Center" : "";
}

// Shared editor for status bar panels and list view columns. Each row is kept as three text
// columns, and Rows parses them back into PanelRow values.
class PanelsForm : public QDialog {
 public:
  PanelsForm(const std::vector<PanelRow> &rows, const char *caption, const char *newCaption, int captionWidth)
      : newCaption_(newCaption) {
    setObjectName("PanelsForm");
    setWindowTitle(caption);
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    list_ = new QTreeWidget(this);
    list_->setObjectName("rows");
    list_->setHeaderLabels({"Caption", "Alignment", "Width"});
    list_->setColumnWidth(0, captionWidth);
    list_->setColumnWidth(1, 90);
    list_->setRootIsDecorated(false);
    left->addWidget(list_);
    auto *form = new QFormLayout;
    caption_ = new QLineEdit(this);
    caption_->setObjectName("caption");
    alignment_ = new QComboBox(this);
    alignment_->setObjectName("alignment");
    // The combo order is not the code order (Right is 1, Center is 2); rows store the text and
    // only Rows maps text to codes.
    alignment_->addItems({"Left", "Center", "Right"});
    width_ = new QSpinBox(this);
    width_->setObjectName("width");
    // A stored width below 1 shows as 1, because setValue clamps it. This happens during filling,
    // so the row keeps its text until the width is edited.
    width_->setRange(1, 9999);
    form->addRow("Caption:", caption_);
    form->addRow("Alignment:", alignment_);
    form->addRow("Width:", width_);
    left->addLayout(form);
    layout->addLayout(left);
    auto *side = new QVBoxLayout;
    QPushButton *add = AddButton(this, side, "&Add", "addButton");
    delete_ = AddButton(this, side, "&Delete", "deleteButton");
    clear_ = AddButton(this, side, "C&lear", "clearButton");
    side->addStretch();
    AddOkCancel(this, side, accepted_);
    layout->addLayout(side);
    for (const PanelRow &row : rows)
      AddRow(row.caption, AlignmentText(row.alignment), std::to_string(row.width));
    ShowSelection();
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelection(); });
    // A new row is appended as Left with width 100 and becomes current.
    connect(add, &QPushButton::clicked, this, [this] {
      list_->setCurrentItem(AddRow(newCaption_, "Left", "100"));
      modified_ = true;
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
      if (QTreeWidgetItem *item = list_->currentItem()) {
        // Deleting a QTreeWidgetItem removes it from the tree, which moves the current item;
        // ShowSelection then refreshes the fields.
        delete item;
        modified_ = true;
        ShowSelection();
      }
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
      if (list_->topLevelItemCount() == 0) return;
      list_->clear();
      modified_ = true;
      ShowSelection();
    });
    // Each field writes its text straight into its column of the current row.
    connect(caption_, &QLineEdit::textChanged, this, [this](const QString &text) { Write(0, text); });
    connect(alignment_, &QComboBox::currentTextChanged, this, [this](const QString &text) { Write(1, text); });
    connect(width_, &QSpinBox::valueChanged, this, [this](int value) { Write(2, QString::number(value)); });
  }

  bool Confirmed() const { return accepted_ && modified_; }
  std::vector<PanelRow> Rows() const {
    std::vector<PanelRow> rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
      const QTreeWidgetItem *item = list_->topLevelItem(i);
      const QString align = item->text(1);
      // The alignment text maps back to 1 or 2, with anything else giving 0. Width text that is
      // not a number gives 0.
      rows.push_back({item->text(0).toStdString(),
                      static_cast<uint8_t>(align == "Right" ? 1 : align == "Center" ? 2 : 0), item->text(2).toInt()});
    }
    return rows;
  }

 private:
  QTreeWidgetItem *AddRow(const std::string &caption, const std::string &alignment, const std::string &width) {
    return new QTreeWidgetItem(list_, {QString::fromStdString(caption), QString::fromStdString(alignment),
                                       QString::fromStdString(width)});
  }
  // Ignored while filling or with no current row, so refreshing the fields does not change a row.
  void Write(int column, const QString &text) {
    QTreeWidgetItem *item = list_->currentItem();
    if (filling_ || !item) return;
    item->setText(column, text);
    modified_ = true;
  }
  void ShowSelection() {
    filling_ = true;
    QTreeWidgetItem *item = list_->currentItem();
    // The fields are reset before filling. Because filling_ is set, these resets do not write into
    // the newly current row.
    caption_->clear();
    alignment_->setCurrentIndex(-1);
    width_->setValue(1);
    for (QWidget *field : {static_cast<QWidget *>(caption_), static_cast<QWidget *>(alignment_),
                           static_cast<QWidget *>(width_)})
      field->setEnabled(item != nullptr);
    if (item) {
      caption_->setText(item->text(0));
      alignment_->setCurrentIndex(alignment_->findText(item->text(1)));
      width_->setValue(item->text(2).toInt());
    }
    delete_->setEnabled(item != nullptr);
    clear_->setEnabled(list_->topLevelItemCount() > 0);
    filling_ = false;
  }

  std::string newCaption_;
  QTreeWidget *list_;
  QLineEdit *caption_;
  QComboBox *alignment_;
  QSpinBox *width_;
  QPushButton *delete_, *clear_;
  bool accepted_ = false, modified_ = false, filling_ = false;
};

}  // namespace

namespace dialogs {

QPixmap PictureImage(const Picture &picture, QSize size) {
  const QImage image = DecodePicture(picture);
  // The image is scaled to exactly size, without keeping its aspect ratio. An empty or undecodable
  // picture gives a null pixmap.
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaled(size));
}

// Builds the shared item property group: caption, icon with Select, an optional Default Icon
// button, an optional note, and two action rows. Index 0 is OnSelect and index 1 is SelectActions,
// matching the box and edit arrays.
ItemProperties AddItemProperties(QDialog *dialog, bool defaultIcon, const char *note,
                                 const std::function<void(int)> &editActions) {
  ItemProperties p;
  p.group = new QGroupBox("Item Properties", dialog);
  p.form = new QFormLayout(p.group);
  p.caption = new QLineEdit(p.group);
  p.caption->setObjectName("caption");
  p.form->addRow("Caption:", p.caption);
  auto *iconRow = new QHBoxLayout;
  p.icon = new PictureBox(p.group);
  p.icon->setObjectName("icon");
  p.icon->setFixedSize(32, 32);
  p.icon->setFrameStyle(QFrame::Box);
  iconRow->addWidget(p.icon);
  p.select = AddButton(p.group, iconRow, "&Select...", "selectButton");
  p.icon->onClick = [select = p.select] { select->click(); };
  if (defaultIcon) p.defaultIcon = AddButton(p.group, iconRow, "Default Icon", "defaultIconButton");
  p.form->addRow("Icon:", iconRow);
  if (note) {
    p.note = new QLabel(note, p.group);
    p.form->addRow(p.note);
  }
  const char *lists[2] = {"onSelect", "selectActions"};
  for (int i = 0; i < 2; ++i) {
    auto *row = new QHBoxLayout;
    p.box[static_cast<size_t>(i)] = new QPushButton(p.group);
    p.box[static_cast<size_t>(i)]->setObjectName(QString(lists[i]) + "Box");
    p.box[static_cast<size_t>(i)]->setFlat(true);
    row->addWidget(p.box[static_cast<size_t>(i)]);
    // Object names are built from the list name, for example "onSelectBox" and "onSelectButton".
    p.edit[static_cast<size_t>(i)] = AddButton(p.group, row, "...", (std::string(lists[i]) + "Button").c_str());
    p.form->addRow(i == 0 ? "OnSelect:" : "SelectActions:", row);
    for (QPushButton *button : {p.box[static_cast<size_t>(i)], p.edit[static_cast<size_t>(i)]})
      QObject::connect(button, &QPushButton::clicked, dialog, [editActions, i] { editActions(i); });
  }
  return p;
}

}  // namespace dialogs

// On a confirmed edit, panels are replaced from the form's rows; otherwise they are left
// unchanged. A StatusPanel takes its fields in the order alignment, text, width, while a PanelRow
// is caption, alignment, width.
bool EditStatusBar(std::vector<StatusPanel> &panels) {
  std::vector<PanelRow> rows;
  for (const StatusPanel &panel : panels) rows.push_back({panel.text, panel.alignment, panel.width});
  PanelsForm form(rows, "Status Bar Panels Editor", "New Panel", 235);
  form.exec();
  if (!form.Confirmed()) return false;
  panels.clear();
  for (const PanelRow &row : form.Rows()) panels.push_back({row.alignment, row.caption, row.width});
  return true;
}

bool EditListColumns(ListViewControl &view) {
  std::vector<PanelRow> rows;
  for (const ListColumn &column : view.columns) rows.push_back({column.caption, column.alignment, column.width});
  PanelsForm form(rows, "ListView Column Editor", "New Column", 180);
  form.exec();
  if (!form.Confirmed()) return false;
  view.columns.clear();
  for (const PanelRow &row : form.Rows()) {
    ListColumn column;
    column.caption = row.caption;
    column.alignment = row.alignment;
    column.width = row.width;
    view.columns.push_back(column);
  }
  // The items are rebuilt after the columns are replaced, so they match the new column set.
  view.RebuildItems();
  return true;
}

// The menu is changed only when the dialog is accepted with at least one edit.
bool EditMenu(MenuItems &menu) {
  MenuEditorForm form(menu);
  form.exec();
  if (!form.Confirmed()) return false;
  form.Rebuild(menu);
  return true;
}

bool EditListItems(AuObject &object) {
  // Only ListBox and DropDownList objects whose control is an EntryListControl can be edited;
  // anything else returns false.
  if (object.objectType != kListBox && object.objectType != kDropDownList) return false;
  auto *control = dynamic_cast<EntryListControl *>(object.control.get());
  if (!control) return false;
  ListItemsForm form(*control);
  // If the items could not be copied in, the dialog is never shown and the control is left
  // untouched.
  if (form.Failed()) return false;
  form.exec();
  if (!form.Confirmed()) return false;
  form.WriteBack();
  return true;
}

}  // namespace autorun
