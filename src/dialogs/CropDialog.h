#pragma once
#include <QDialog>
#include <QRect>
#include <QSize>
#include <functional>

class QComboBox;
class QPushButton;
class QSpinBox;

namespace tavrix {

// "Обрезка...": the rectangle to keep as numbers, X, Y, width and height in pixels,
// and the aspect list. It stays open beside the window and lives with the selection
// in the view: the window shows the view's selection here and takes what the user
// types to the view.
class TCropDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCropDialog(QWidget* parent = nullptr);

    // Shows rect of a picture of this size; the user's next numbers are fitted to it.
    void ShowRect(QSize picture, const QRect& rect);
    void ShowAspect(int choice);
    // The rectangle last shown or typed, fitted to the picture and the aspect.
    QRect Rect() const;
    int AspectChoiceIndex() const;
    // The size of the picture the numbers belong to.
    QSize PictureSize() const { return picture; }

    // The user changed a number; the rectangle fitted to the picture and the aspect.
    std::function<void(const QRect&)> OnRectTyped;
    // The user chose an entry of AspectChoices.
    std::function<void(int)> OnAspectChosen;
    // "Обрезать": keep this rectangle.
    std::function<void(const QRect&)> OnCrop;
    // The dialog was closed or hidden by the program (not with its minimised window).
    std::function<void()> OnHidden;

    QSpinBox* XBox() const { return xBox; }
    QSpinBox* YBox() const { return yBox; }
    QSpinBox* WidthBox() const { return widthBox; }
    QSpinBox* HeightBox() const { return heightBox; }
    QComboBox* AspectBox() const { return aspectBox; }
    QPushButton* CropButton() const { return cropButton; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Typed(bool widthLeads);
    QRect Fitted(bool widthLeads) const;

    QSize picture;
    QRect current;
    QSpinBox* xBox = nullptr;
    QSpinBox* yBox = nullptr;
    QSpinBox* widthBox = nullptr;
    QSpinBox* heightBox = nullptr;
    QComboBox* aspectBox = nullptr;
    QPushButton* cropButton = nullptr;
};

} // namespace tavrix
