// The UI kit's common classes by name. A header that only holds or
// passes them (in a shared_ptr, a reference, a parameter) includes this
// instead of their headers; the .cpp that uses them includes the full header.
// The value types (UIEdgeInsets, UIOffset) are in UIGeometry.h; each
// delegate and data-source protocol has a header of its own.
#pragma once

#include <memory>

class NSParagraphStyle;
class UIBarButtonItem;
class UIButton;
class UIColor;
class UIControl;
class UIEvent;
class UIFont;
class UIGestureRecognizer;
class UIImage;
class UIImageView;
class UILabel;
class UINavigationController;
class UINavigationItem;
class UIResponder;
class UIScrollView;
class UITableView;
class UITableViewCell;
class UITextField;
class UITextView;
class UITouch;
class UIView;
class UIViewController;
class UIWindow;

using UIFontRef = std::shared_ptr<UIFont>;
