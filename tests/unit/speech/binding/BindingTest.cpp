#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "speech/HTTSLib_OCX.h"
#include "tests/support/control/RecordingControl.h"
#include "tests/support/testing/TestSupport.h"

namespace {

const QString kLastLine =
    QStringLiteral("\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug");

class BindingTest : public ::testing::Test {
protected:
    AnsweredQuestions questions;
    std::shared_ptr<RecordingControl> control = std::make_shared<RecordingControl>();
    ScopedControlClass registration{control};
};

TEST_F(BindingTest, ActivatesOnceAtFirstOperationAndHandsOverStoredData) {
    TTextToSpeech speech;
    EXPECT_TRUE(control->calls.isEmpty());

    speech.StopSpeaking();
    speech.Speak(QStringLiteral("あ"));
    speech.Select(0);

    EXPECT_EQ(control->calls, (QStringList{"Load", "StopSpeaking", "Speak:あ", "Select:0"}));
    EXPECT_EQ(control->loadedData,
              QByteArray("\x02\x02\x00\x00\x10\x05\x00\x00\x10\x05\x00\x00", 12));
}

TEST_F(BindingTest, FailedActivationRaisesAndIsTriedAgainWithTheSameData) {
    TTextToSpeech speech;
    control->loadResult = E_OUTOFMEMORY;
    try {
        speech.StopSpeaking();
        FAIL() << "activation failure not raised";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), E_OUTOFMEMORY);
        EXPECT_EQ(e.Message(), QStringLiteral("この操作を完了するのに十分な記憶域がありません"));
    }
    control->loadResult = S_OK;
    speech.StopSpeaking();

    EXPECT_EQ(control->calls, (QStringList{"Load", "Load", "StopSpeaking"}));
    EXPECT_EQ(control->loadedData.size(), 12);
}

TEST_F(BindingTest, EngineCountActivatesWithoutActivatingAgainLater) {
    TTextToSpeech speech;
    control->engineCount = 5;
    EXPECT_EQ(speech.EngineCount(), 5);
    speech.StopSpeaking();
    EXPECT_EQ(control->calls, (QStringList{"Load", "GetProperty:18", "StopSpeaking"}));
}

struct EngineCountFailure {
    HRESULT status;
    QString description;
    HRESULT scode;
    const char* expectedClass;
    QString expectedMessage;
    HRESULT expectedCode;
};

TEST_F(BindingTest, EngineCountFailuresRaise) {
    const EngineCountFailure cases[] = {
        {DISP_E_EXCEPTION, "Engine list unavailable. \r\n", E_FAIL, "EOleException",
         "Engine list unavailable", E_FAIL},
        {DISP_E_EXCEPTION, " .", E_INVALIDARG, "EOleException", "パラメータが間違っています",
         E_INVALIDARG},
        {E_INVALIDARG, {}, S_OK, "EOleSysError", "パラメータが間違っています", E_INVALIDARG},
        {static_cast<HRESULT>(0x80041234),
         {},
         S_OK,
         "EOleSysError",
         "OLE エラー 80041234",
         static_cast<HRESULT>(0x80041234)},
    };
    for (const EngineCountFailure& c : cases) {
        TTextToSpeech speech;
        control->engineCountResult = c.status;
        control->engineCountException = {c.scode, "TTS", c.description, {}, 0};
        try {
            speech.EngineCount();
            ADD_FAILURE() << "no failure for status " << c.status;
        } catch (const EOleSysError& e) {
            EXPECT_STREQ(e.ClassName(), c.expectedClass);
            EXPECT_EQ(e.Message(), c.expectedMessage);
            EXPECT_EQ(e.ErrorCode(), c.expectedCode);
        }
    }
}

TEST_F(BindingTest, SpeakerResultCheckAnswers) {
    TTextToSpeech speech;
    control->speakerNames = {QStringLiteral("既定"), QString()};
    control->speakerResult = [](int index) { return index == 0 ? S_OK : E_INVALIDARG; };

    EXPECT_EQ(speech.Speaker(0), QStringLiteral("既定"));
    EXPECT_TRUE(questions.Take().isEmpty());

    for (DialogAnswer answer : {DialogAnswer::No, DialogAnswer::Cancel}) {
        questions.SetNextAnswer(answer);
        EXPECT_EQ(speech.Speaker(1), QString());
        const QList<AnsweredQuestions::Question> asked = questions.Take();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].caption, QStringLiteral("HRCHECK: "));
        EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral(
            "'this->Speaker(index, (BSTR*)&pVal)': パラメータが間違っています @ HTTSLib_OCX.cpp/")))
            << asked[0].text.toStdString();
        EXPECT_TRUE(asked[0].text.endsWith(kLastLine));
    }

    questions.SetNextAnswer(DialogAnswer::Yes);
    try {
        speech.Speaker(1);
        FAIL() << "Yes must raise";
    } catch (const EOleException& e) {
        const QString asked = questions.Take().at(0).text;
        EXPECT_EQ(e.Message() + kLastLine, asked);
        EXPECT_EQ(e.ErrorCode(), E_INVALIDARG);
        EXPECT_EQ(e.Source(), QStringLiteral("HTTSLib_OCX.cpp"));
    }
}

TEST_F(BindingTest, SpeakerCheckNamesCodesTheSystemHasNoTextFor) {
    TTextToSpeech speech;
    control->speakerResult = [](int) { return static_cast<HRESULT>(0x80041234); };
    questions.SetNextAnswer(DialogAnswer::No);
    speech.Speaker(3);
    const QString text = questions.Take().at(0).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "(this->Speaker(index, (BSTR*)&pVal)) Error: 80041234 (-2147216844) @ HTTSLib_OCX.cpp/")))
        << text.toStdString();
}

TEST_F(BindingTest, MissingInterfacesAskTheAssertionCheck) {
    struct Case {
        bool noDispatch;
        QStringList conditions;
    };
    for (const Case& c :
         {Case{false, {"intf != 0"}}, Case{true, {"DefaultDispatch", "intf != 0"}}}) {
        auto refusing = std::make_shared<RecordingControl>();
        refusing->refusesTextToSpeech = true;
        refusing->noDispatch = c.noDispatch;
        ControlClassFactory::Register(CLSID_TextToSpeech, [refusing](auto* object) {
            *object = refusing;
            return S_OK;
        });
        TTextToSpeech speech;

        speech.Speak(QStringLiteral("x"));
        QList<AnsweredQuestions::Question> asked = questions.Take();
        ASSERT_EQ(asked.size(), c.conditions.size());
        for (int i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].caption, QStringLiteral("_ASSERTE: "));
            EXPECT_TRUE(asked[i].text.startsWith(c.conditions[i] + " @ HTTSLib_OCX.cpp/"));
            EXPECT_TRUE(asked[i].text.endsWith(kLastLine));
        }
        EXPECT_FALSE(refusing->calls.contains("Speak:x"));

        questions.SetNextAnswer(DialogAnswer::Yes);
        try {
            speech.StopSpeaking();
            ADD_FAILURE() << "Yes must raise";
        } catch (const EOleException& e) {
            EXPECT_TRUE(
                e.Message().startsWith(c.conditions.first() + " failed - HTTSLib_OCX.cpp/"));
            EXPECT_EQ(e.ErrorCode(), E_FAIL);
        }
        questions.Take();
    }
}

TEST_F(BindingTest, EventsReachOnlyAssignedSlots) {
    TTextToSpeech speech;
    speech.StopSpeaking();
    for (int dispId = DISPID_ClickIn; dispId <= DISPID_Visual + 1; ++dispId) {
        control->Fire(dispId, {1, 2, 3});  // no slot assigned: dropped
    }
    QStringList received;
    speech.OnSpeakingDone = [&](QObject* sender) {
        EXPECT_EQ(sender, &speech);
        received << "done";
    };
    speech.OnClickIn = [&](QObject*, int x, int y) {
        received << QStringLiteral("in %1,%2").arg(x).arg(y);
    };
    control->Fire(DISPID_SpeakingStarted);
    control->Fire(DISPID_SpeakingDone);
    control->Fire(DISPID_ClickIn, {3, 4});
    EXPECT_EQ(received, (QStringList{"done", "in 3,4"}));
}

TEST_F(BindingTest, TextsAreHandedOverWhole) {
    TTextToSpeech speech;
    const QString longText(1000, QChar(u'あ'));
    speech.Speak(QString());
    speech.Speak(longText);
    EXPECT_EQ(control->SpokenTexts(), (QStringList{QString(), longText}));
}

TEST(BindingCreation, FailsWhenTheClassCannotBeCreated) {
    struct Case {
        bool registered;
        HRESULT creation;
        HRESULT expectedCode;
        QString expectedMessage;
    };
    const Case cases[] = {
        {false, S_OK, REGDB_E_CLASSNOTREG, QStringLiteral("クラスが登録されていません")},
        {true, E_OUTOFMEMORY, E_OUTOFMEMORY,
         QStringLiteral("この操作を完了するのに十分な記憶域がありません")},
    };
    for (const Case& c : cases) {
        std::optional<ScopedControlClass> registration;
        if (c.registered) registration.emplace(std::make_shared<RecordingControl>(), c.creation);
        try {
            TTextToSpeech speech;
            ADD_FAILURE() << "creation did not fail";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), c.expectedCode);
            EXPECT_EQ(e.Message(), c.expectedMessage);
        }
    }
}

}  // namespace
