/*
 * Holds the two fixed column lists of the battery tables and the code that creates a table from
 * one of them. A tag is first tested by TableNameProblem, and only a name it accepts is passed to
 * DbDatabase::CreateTable with the chosen list. Either kind of refusal ends in the same error box.
 * Outside code reaches the lists only through the two accessors and the two creation functions,
 * and the vectors are const, so they never change after static initialisation.
 */
#include "storage/dbschemas.h"

#include "core/seams.h"


namespace tarvo {

namespace {

using T = DbColumnType;

// Each entry holds a name, a type and a size. The size is set only for Text columns and is 0 for
// the others. The trailing number is the entry's position, running 0 to 58 for 59 entries. A
// column can be added without moving others only at the end.
const std::vector<DbColumn> kServiceColumns{
    {"Date_ACQ", T::Date, 0}, // 0
    {"Time_ACQ", T::Date, 0}, // 1
    {"VehicleType", T::Text, 40}, // 2
    {"VehicleID", T::Text, 40}, // 3
    {"BatteryStatus", T::Text, 10}, // 4
    {"Km", T::Long, 0}, // 5
    {"CustomerComment", T::Text, 255}, // 6
    {"Batt_Addr", T::Long, 0}, // 7
    {"Batt_ID", T::Text, 35}, // 8
    {"Battery_SN", T::Long, 0}, // 9
    {"Date_of_first_charge", T::Date, 0}, // 10
    {"Charg_Ver", T::Text, 10}, // 11
    {"DC_DC_act", T::Text, 5}, // 12
    {"BMI_S_N", T::Long, 0}, // 13
    {"BMI_SW_rel", T::Date, 0}, // 14
    {"BMI_SW_ver", T::Integer, 0}, // 15
    {"Cap_fullcharg", T::Double, 0}, // 16
    {"T_sens_1_max", T::Double, 0}, // 17
    {"T_sens_2_max", T::Double, 0}, // 18
    {"I_disch_max", T::Double, 0}, // 19
    {"Batt_V_min", T::Double, 0}, // 20
    {"First_int_iso_err", T::Text, 20}, // 21
    {"Rated_cycles", T::Long, 0}, // 22
    {"Cum_cap_270_285", T::Long, 0}, // 23
    {"Cum_cap_285_310", T::Long, 0}, // 24
    {"Num_BMI_changes", T::Long, 0}, // 25
    {"Num_EOC_detect", T::Long, 0}, // 26
    {"Num_of_fastch", T::Long, 0}, // 27
    {"Num_regen_brk", T::Long, 0}, // 28
    {"Cum_oper_time", T::Text, 20}, // 29
    {"Cum_fastch_time", T::Text, 20}, // 30
    {"Thermal_cycles", T::Integer, 0}, // 31
    {"Num_cell_fail_per_string", T::Integer, 0}, // 32
    {"Date_of_first_cell_fail", T::Text, 20}, // 33
    {"Date_of_second_cell_fail", T::Text, 20}, // 34
    {"Date_of_third_cell_fail", T::Text, 20}, // 35
    {"Date_of_fourth_cell_fail", T::Text, 20}, // 36
    {"Date_of_fifth_cell_fail", T::Text, 20}, // 37
    {"Date_of_sixth_cell_fail", T::Text, 20}, // 38
    {"Date_of_seventh_cell_fail", T::Text, 20}, // 39
    {"Date_of_eighth_cell_fail", T::Text, 20}, // 40
    {"Date_of_ninth_cell_fail", T::Text, 20}, // 41
    {"Date_of_tenth_cell_fail", T::Text, 20}, // 42
    {"Mechanical_S1_SwCycle", T::Long, 0}, // 43
    {"Mechanical_S2_SwCycle", T::Long, 0}, // 44
    {"Mechanical_S3_SwCycle", T::Long, 0}, // 45
    {"Mechanical_S4_SwCycle", T::Long, 0}, // 46
    {"Electrical_S2_SwCycle", T::Long, 0}, // 47
    {"Electrical_S3_SwCycle", T::Long, 0}, // 48
    {"SPARE 1", T::Text, 20}, // 49
    {"SPARE 2", T::Text, 20}, // 50
    {"SPARE 3", T::Text, 20}, // 51
    {"SPARE 4", T::Text, 20}, // 52
    {"SPARE 5", T::Text, 20}, // 53
    {"SPARE 6", T::Text, 20}, // 54
    {"SPARE 7", T::Text, 20}, // 55
    {"SPARE 8", T::Text, 20}, // 56
    {"SPARE 9", T::Text, 20}, // 57
    {"SPARE 10", T::Text, 20}, // 58
};

// Two columns, Comp_Name and Selection, come first. The shared columns Date_ACQ to BMI_SW_ver
// therefore sit two places further on: Km is 5 in the service list and 7 here. Cap_fullcharg moves
// in among the live readings (18 to 69) at 27, and T_sens_1_max to Date_of_tenth_cell_fail sit 53
// places further on (17 becomes 70). The list has no switch-cycle or SPARE columns and ends with
// twenty Code/Date pairs, 96 to 135. The serial column is spelt BMI_SN here and BMI_S_N in the
// service list, so a field set by name must use its own table's spelling.
const std::vector<DbColumn> kBatteryDataColumns{
    {"Comp_Name", T::Text, 30}, // 0
    {"Selection", T::Text, 15}, // 1
    {"Date_ACQ", T::Date, 0}, // 2
    {"Time_ACQ", T::Date, 0}, // 3
    {"VehicleType", T::Text, 40}, // 4
    {"VehicleID", T::Text, 40}, // 5
    {"BatteryStatus", T::Text, 10}, // 6
    {"Km", T::Long, 0}, // 7
    {"CustomerComment", T::Text, 255}, // 8
    {"Batt_Addr", T::Long, 0}, // 9
    {"Batt_ID", T::Text, 35}, // 10
    {"Battery_SN", T::Long, 0}, // 11
    {"Date_of_first_charge", T::Date, 0}, // 12
    {"Charg_Ver", T::Text, 10}, // 13
    {"DC_DC_act", T::Text, 5}, // 14
    {"BMI_SN", T::Long, 0}, // 15
    {"BMI_SW_rel", T::Date, 0}, // 16
    {"BMI_SW_ver", T::Integer, 0}, // 17
    {"Batt_Temp", T::Double, 0}, // 18
    {"T_sensor_1", T::Double, 0}, // 19
    {"T_sensor_2", T::Double, 0}, // 20
    {"Temp_BMI", T::Double, 0}, // 21
    {"IX20_Calibr", T::Text, 6}, // 22
    {"Batt_Curr", T::Double, 0}, // 23
    {"Batt_Volt", T::Double, 0}, // 24
    {"SOC", T::Double, 0}, // 25
    {"Act_Batt_Cap", T::Double, 0}, // 26
    {"Cap_fullcharg", T::Double, 0}, // 27
    {"Nameplate_Cap", T::Double, 0}, // 28
    {"Ignition_Key", T::Text, 3}, // 29
    {"S1_Precharge", T::Text, 5}, // 30
    {"S2_Batt", T::Text, 5}, // 31
    {"S3_Batt", T::Text, 5}, // 32
    {"S4_Charge", T::Text, 5}, // 33
    {"Dis_Relay", T::Text, 5}, // 34
    {"Dis_open_Reason", T::Text, 25}, // 35
    {"Emergency", T::Text, 10}, // 36
    {"MBS_SysEnab", T::Text, 5}, // 37
    {"AC_voltage", T::Text, 15}, // 38
    {"DC_supp_avail", T::Text, 5}, // 39
    {"UB_voltage", T::Double, 0}, // 40
    {"Recharge_V_for_12_24V", T::Double, 0}, // 41
    {"DC_DC_oper_time", T::Date, 0}, // 42
    {"ACheat_Charg_same_phase", T::Text, 5}, // 43
    {"Mains_I_max_avail", T::Double, 0}, // 44
    {"SOC_limit_for_power_red", T::Double, 0}, // 45
    {"V_max_charge", T::Double, 0}, // 46
    {"I_max_charge", T::Double, 0}, // 47
    {"Batt_I_X100", T::Text, 10}, // 48
    {"Cumul_I_Offset", T::Double, 0}, // 49
    {"I_max_disch", T::Double, 0}, // 50
    {"V_min_disch", T::Double, 0}, // 51
    {"SOC_when_EOD_was_detect", T::Double, 0}, // 52
    {"PWM_for_batt_charger", T::Double, 0}, // 53
    {"Charging_volt", T::Double, 0}, // 54
    {"SOC_when_EOC_was_detect", T::Double, 0}, // 55
    {"Iso res meas", T::Long, 0}, // 56
    {"Measured_OCV", T::Double, 0}, // 57
    {"DC_heater_status", T::Text, 5}, // 58
    {"Meas_DC_heat_curr", T::Double, 0}, // 59
    {"DC_heater_command", T::Text, 5}, // 60
    {"DC_heater_active", T::Text, 5}, // 61
    {"DC_heater_curr_min", T::Double, 0}, // 62
    {"DC_heater_curr_max", T::Double, 0}, // 63
    {"AC_heater_status", T::Text, 5}, // 64
    {"AC_heater_active", T::Text, 5}, // 65
    {"Charger_fault_NLG4_NLG5", T::Text, 5}, // 66
    {"Charger_overtemp_NLG4_NLG5", T::Text, 5}, // 67
    {"Mains_I_max_for_ch", T::Double, 0}, // 68
    {"Measured_main_curr_NLG4_NLG5", T::Double, 0}, // 69
    {"T_sens_1_max", T::Double, 0}, // 70
    {"T_sens_2_max", T::Double, 0}, // 71
    {"I_disch_max", T::Double, 0}, // 72
    {"Batt_V_min", T::Double, 0}, // 73
    {"First_int_iso_err", T::Text, 20}, // 74
    {"Rated_cycles", T::Long, 0}, // 75
    {"Cum_cap_270_285", T::Long, 0}, // 76
    {"Cum_cap_285_310", T::Long, 0}, // 77
    {"Num_BMI_changes", T::Long, 0}, // 78
    {"Num_EOC_detect", T::Long, 0}, // 79
    {"Num_of_fastch", T::Long, 0}, // 80
    {"Num_regen_brk", T::Long, 0}, // 81
    {"Cum_oper_time", T::Text, 20}, // 82
    {"Cum_fastch_time", T::Text, 20}, // 83
    {"Thermal_cycles", T::Integer, 0}, // 84
    {"Num_cell_fail_per_string", T::Integer, 0}, // 85
    {"Date_of_first_cell_fail", T::Text, 20}, // 86
    {"Date_of_second_cell_fail", T::Text, 20}, // 87
    {"Date_of_third_cell_fail", T::Text, 20}, // 88
    {"Date_of_fourth_cell_fail", T::Text, 20}, // 89
    {"Date_of_fifth_cell_fail", T::Text, 20}, // 90
    {"Date_of_sixth_cell_fail", T::Text, 20}, // 91
    {"Date_of_seventh_cell_fail", T::Text, 20}, // 92
    {"Date_of_eighth_cell_fail", T::Text, 20}, // 93
    {"Date_of_ninth_cell_fail", T::Text, 20}, // 94
    {"Date_of_tenth_cell_fail", T::Text, 20}, // 95
    {"Err1_Code_Last", T::Text, 36}, // 96
    {"Err1_Date", T::Text, 10}, // 97
    {"Err2_Code", T::Text, 36}, // 98
    {"Err2_Date", T::Text, 10}, // 99
    {"Err3_Code", T::Text, 36}, // 100
    {"Err3_Date", T::Text, 10}, // 101
    {"Err4_Code", T::Text, 36}, // 102
    {"Err4_Date", T::Text, 10}, // 103
    {"Err5_Code", T::Text, 36}, // 104
    {"Err5_Date", T::Text, 10}, // 105
    {"Err6_Code", T::Text, 36}, // 106
    {"Err6_Date", T::Text, 10}, // 107
    {"Err7_Code", T::Text, 36}, // 108
    {"Err7_Date", T::Text, 10}, // 109
    {"Err8_Code", T::Text, 36}, // 110
    {"Err8_Date", T::Text, 10}, // 111
    {"Err9_Code", T::Text, 36}, // 112
    {"Err9_Date", T::Text, 10}, // 113
    {"Err10_Code", T::Text, 36}, // 114
    {"Err10_Date", T::Text, 10}, // 115
    {"Err11_Code", T::Text, 36}, // 116
    {"Err11_Date", T::Text, 10}, // 117
    {"Err12_Code", T::Text, 36}, // 118
    {"Err12_Date", T::Text, 10}, // 119
    {"Err13_Code", T::Text, 36}, // 120
    {"Err13_Date", T::Text, 10}, // 121
    {"Err14_Code", T::Text, 36}, // 122
    {"Err14_Date", T::Text, 10}, // 123
    {"Err15_Code", T::Text, 36}, // 124
    {"Err15_Date", T::Text, 10}, // 125
    {"Err16_Code", T::Text, 36}, // 126
    {"Err16_Date", T::Text, 10}, // 127
    {"Err17_Code", T::Text, 36}, // 128
    {"Err17_Date", T::Text, 10}, // 129
    {"Err18_Code", T::Text, 36}, // 130
    {"Err18_Date", T::Text, 10}, // 131
    {"Err19_Code", T::Text, 36}, // 132
    {"Err19_Date", T::Text, 10}, // 133
    {"Err20_Code", T::Text, 36}, // 134
    {"Err20_Date", T::Text, 10}, // 135
};

// Shared body of the two creation functions. A name that TableNameProblem refuses never reaches
// the engine. An engine failure puts the engine's text where the empty problem was, so both paths
// end in the one box and answer false.
bool createTable(DbDatabase &db, const QString &name, const std::vector<DbColumn> &columns)
{
    QString problem = TableNameProblem(name);
    if (problem.isEmpty()) {
        const DbError e = db.CreateTable(name, columns);
        if (!e.failed())
            return true;
        problem = e.text;
    }
    MsgBox(QStringLiteral("Errore non contemplato : ") + problem, MsgIcon::Error, MsgButtons::Ok);
    return false;
}

} // namespace

// Both return the same static vectors the creation functions use. A position looked up here
// therefore matches the layout the table was made with.
const std::vector<DbColumn> &ServiceDbColumns() { return kServiceColumns; }
const std::vector<DbColumn> &BatteryDataColumns() { return kBatteryDataColumns; }

// Runs its tests in a fixed order and returns the first problem found. An empty result means the
// tag may be used as it is. storeSlots calls it before probing a table, and createTable calls it
// again before creating one.
QString TableNameProblem(const QString &tag)
{
    if (tag.isEmpty())
        return QStringLiteral("the battery has no name for its table");
    // size() counts UTF-16 units, so the limit is 64 units. For example, a tag of 40 characters
    // outside the basic plane is 80 units long and is refused. The message quotes only the first
    // 64 units.
    if (tag.size() > 64)
        return QStringLiteral("the battery name '%1' is longer than 64 characters").arg(tag.left(64));
    // The name goes to the engine as UTF-8 and comes back from it: it must
    // survive that unchanged, and hold nothing invisible or unassigned.
    const auto unfit = [](char32_t c) {
        // Control characters such as tab or NUL, format characters, surrogate halves and
        // unassigned code points are all unfit.
        const QChar::Category category = QChar::category(c);
        return category == QChar::Other_Control || category == QChar::Other_Format ||
               category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned;
    };
    // A text that UTF-8 cannot carry as it is, such as a surrogate half without its partner, comes
    // back changed from toUtf8 and fromUtf8. That change alone refuses the tag, and the loop below
    // cannot undo a refusal.
    bool refused = QString::fromUtf8(tag.toUtf8()) != tag;
    // The test runs over code points, so a valid surrogate pair is judged as one character. The c
    // < 0x80 test limits the punctuation lookup to ASCII, where QChar(c) holds c exactly. For
    // example, "B[1]" is refused for its bracket.
    for (const char32_t c : tag.toUcs4())
        refused = refused || unfit(c) || (c < 0x80 && QStringLiteral("\"`[]!").contains(QChar(c)));
    if (refused) {
        QString shown;
        // The echoed name replaces only unfit characters with '?'. A tag with a control character
        // between A and B is shown as "A?B", while a refused bracket or quote appears as itself.
        for (const QChar c : tag)
            shown += unfit(c.unicode()) ? QLatin1Char('?') : c;
        return QStringLiteral("the battery name '%1' holds a character a table name cannot hold").arg(shown);
    }
    // Only a leading blank is refused; a trailing one passes. front() needs a non-empty string,
    // which the first test guarantees, so this test must stay after it.
    if (tag.front().isSpace())
        return QStringLiteral("the battery name '%1' begins with a blank").arg(tag);
    // The test ignores case, so "SQLite_1" is refused just like "sqlite_1". A tag that holds the
    // prefix further in, such as "x_sqlite_", passes.
    if (tag.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return QStringLiteral("the battery name '%1' is reserved").arg(tag);
    return QString();
}

// Makes a table with the 59 service columns; storeSlots calls it for the service database.
bool creaTabellaDatabase(DbDatabase &db, const QString &nomeTabella)
{
    return createTable(db, nomeTabella, kServiceColumns);
}

// Makes a table with the 136 battery-data columns; storeSlots calls it for BatteryData.
bool creaTabella(DbDatabase &db, const QString &nomeTabella) { return createTable(db, nomeTabella, kBatteryDataColumns); }

} // namespace tarvo
