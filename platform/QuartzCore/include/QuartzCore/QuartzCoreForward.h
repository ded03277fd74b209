// The layer classes and animations by name. A header that only holds or
// passes layers and animations (in a shared_ptr, a reference, a parameter)
// includes this instead of their headers; the .cpp that uses them includes
// the full header. CFTimeInterval is in CABase.h.
#pragma once

class CAAnimation;
class CAAnimationDelegate;
class CABasicAnimation;
class CACompositor;
class CAGradientLayer;
class CAKeyframeAnimation;
class CALayer;
class CALayerDelegate;
class CAMediaTimingFunction;
class CAPropertyAnimation;
class CAShapeLayer;
class CATextLayer;
class CATransaction;
class CATransformLayer;
class CATransition;
struct CATransform3D;
