/*
 * Registers the class info of RectControl, ProgressBar and Label. Each property name is bound,
 * with its type, to a field or to a getter-setter pair, and each class names its parent. Setters
 * of properties that show on screen call changed, which tells the owning window that its content
 * changed, if that window can still be reached.
 */
#include "Controls.h"

#include "Window.h"

namespace fw {

ClassInfo const& RectControl::Class()
{
    using C = RectControl;
    // Fields are bound to members by pointer; only the properties given a setter run code of this
    // class when they are set.
    static ClassInfo const info("RectControl", &EventSource::Class(),
        {MakeField("Name", PropertyType::String, &C::name_),
         MakeField("Index", PropertyType::Integer, &C::index_),
         MakeField("Left", PropertyType::Integer, &C::left_),
         MakeField("Top", PropertyType::Integer, &C::top_),
         MakeField("Width", PropertyType::Integer, &C::width_),
         MakeField("Height", PropertyType::Integer, &C::height_),
         MakeField("LockLeft", PropertyType::Boolean, &C::lockLeft_),
         MakeField("LockTop", PropertyType::Boolean, &C::lockTop_),
         MakeField("LockRight", PropertyType::Boolean, &C::lockRight_),
         MakeField("LockBottom", PropertyType::Boolean, &C::lockBottom_),
         MakeField("TabPanelIndex", PropertyType::Integer, &C::tabPanelIndex_),
         MakeField("Visible", PropertyType::Boolean, &C::visible_),
         MakeField("HelpTag", PropertyType::String, &C::helpTag_),
         MakeField("AutoDeactivate", PropertyType::Boolean, &C::autoDeactivate_),
         MakeField("Enabled", PropertyType::Boolean, &C::enabled_),
         MakeField("InitialParent", PropertyType::String, &C::initialParent_)},
        {{"Open", "( RectControl )"}, {"Close", "( RectControl )"}});
    return info;
}

void RectControl::changed()
{
    // When the owner cannot be locked, because it is gone or was never set, the change reaches no
    // window.
    if (Ref<Window> w = owner_.lock())
        w->contentChanged();
}

ClassInfo const& ProgressBar::Class()
{
    // Value and Maximum go through setters, so each change reaches the window through changed.
    static ClassInfo const info("ProgressBar", &RectControl::Class(),
        {MakeProperty("Value", PropertyType::Integer, &ProgressBar::Value, &ProgressBar::setValue),
         MakeProperty("Maximum", PropertyType::Integer, &ProgressBar::Maximum, &ProgressBar::setMaximum)});
    return info;
}

void ProgressBar::setValue(int32_t v)
{
    // No clamping: a value above Maximum or below 0 is stored as given.
    value_ = v;
    changed();
}

void ProgressBar::setMaximum(int32_t m)
{
    maximum_ = m;
    changed();
}

ClassInfo const& Label::Class()
{
    using C = Label;
    // Text goes through setText so the window hears of the change; TextUnit's setter only stores
    // the value.
    static ClassInfo const info("Label", &RectControl::Class(),
        {MakeField("TabIndex", PropertyType::Integer, &C::tabIndex_),
         MakeProperty("Text", PropertyType::String, &C::Text, &C::setText),
         MakeField("TextAlign", PropertyType::Integer, &C::textAlign_),
         MakeField("TextColor", PropertyType::Color, &C::textColor_),
         MakeField("MultiLine", PropertyType::Boolean, &C::multiLine_),
         MakeField("Selectable", PropertyType::Boolean, &C::selectable_),
         MakeField("Transparent", PropertyType::Boolean, &C::transparent_),
         MakeField("TextFont", PropertyType::String, &C::textFont_),
         MakeField("TextSize", PropertyType::Double, &C::textSize_),
         MakeField("Bold", PropertyType::Boolean, &C::bold_),
         MakeField("Italic", PropertyType::Boolean, &C::italic_),
         MakeField("Underline", PropertyType::Boolean, &C::underline_),
         MakeField("DataSource", PropertyType::String, &C::dataSource_),
         MakeField("DataField", PropertyType::String, &C::dataField_),
         MakeProperty("TextUnit", PropertyType::Integer, &C::TextUnit, &C::setTextUnit)});
    return info;
}

void Label::setText(String const& t)
{
    text_ = t;
    changed();
}

}
