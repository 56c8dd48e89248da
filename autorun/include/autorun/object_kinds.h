// The 36 object kinds of a menu page and the behaviour their controls share: the class block
// framing (an int32 version first), the kind table and the control interface that the object
// factory creates. A kind the factory cannot make gets a placeholder that says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "autorun/stream.h"

namespace autorun {

enum ObjectKind : uint8_t {
  kPanel = 0, kTabNotebook, kTabSheet, kGroupBox, kScrollBox, kSplitter, kButton, kImageButton, kImage,
  kSimpleText, kScrollText, kLink, kLabel, kText, kShape, kBalloon, kNote, kListBox, kDropDownList,
  kListView, kTreeView, kShellListView, kShellTreeView, kTextBox, kRichText, kBrowser, kMediaPlayer,
  kFlashPlayer, kSlideShow, kEdit, kCheckBox, kRadioButton, kUserPassword, kBevel, kFadeButton,
  kPDFReader,
};
inline constexpr int kObjectKindCount = 36;

struct ObjectKindInfo {
  const char *name;   // what ObjectTypeName returns
  int32_t version;    // written at the start of the class block
  int writeError;     // ShowLastError numbers of the class block writer and reader
  int readError;
  bool windowed;      // the control is a window (can hold child windows or take the focus)
  bool container;     // the control is the parent of the children's controls
};

// nullptr for an id outside 0 to 35.
const ObjectKindInfo *KindInfo(int id);
// The kind name; "Unknow" for any other id.
std::string ObjectTypeName(int id);

struct AuObject;
struct PageForm;

// VCL cursor numbers the controls start with.
inline constexpr int16_t kCrDefault = 0;
inline constexpr int16_t kCrIBeam = -4;
inline constexpr int16_t kCrHSplit = -14;

// The on-page control of one object. The factory makes it, gives it its parent and its record,
// lets it read its class block and applies the record's common fields. Owned by its record.
class ObjectControl {
 public:
  explicit ObjectControl(uint8_t kind);
  virtual ~ObjectControl() = default;
  ObjectControl(const ObjectControl &) = delete;
  ObjectControl &operator=(const ObjectControl &) = delete;

  uint8_t kind() const { return kind_; }

  // Writes the class block (version first); false on a missing stream or a failure (shown).
  bool SaveToStream(Stream *stream);
  // Reads the class block; a version the kind does not know shows the data error and fails.
  bool LoadFromStream(Stream *stream);

  // Set by the factory.
  AuObject *auObject = nullptr;
  ObjectControl *parent = nullptr;
  PageForm *page = nullptr;
  // The common properties the factory applies from the record.
  std::string hint;
  int16_t cursor = kCrDefault;
  bool enabled = true;
  bool visible = true;
  uint8_t align = 0;
  int32_t left = 0, top = 0, width = 100, height = 100;
  bool showHint = true;
  int32_t minWidth = 1, minHeight = 1;

 protected:
  // The fields after the version. Return false when a nested value failed (already shown); a
  // StreamError is shown with the kind's number by the caller.
  virtual bool WriteBlock(Stream &stream) = 0;
  virtual bool ReadBlock(Stream &stream, int32_t version) = 0;

 private:
  uint8_t kind_;
};

// Makes the control of a kind. The data-only classes of this library serve by default; the
// user-interface layer registers the control classes it builds, kind by kind.
using ControlMaker = std::unique_ptr<ObjectControl> (*)(uint8_t kind);
void SetControlMaker(uint8_t kind, ControlMaker maker);  // nullptr: back to the default
std::unique_ptr<ObjectControl> MakeControl(uint8_t kind);

// Guards a kind the factory has no control class for (none of the 36 today): it logs that, and
// since it cannot know its class block it refuses to write or read one (Function not implemented,
// with the kind's error number) rather than write a block the kind's reader would misread.
class PlaceholderControl final : public ObjectControl {
 public:
  explicit PlaceholderControl(uint8_t kind);

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

}  // namespace autorun
