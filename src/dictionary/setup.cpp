// The setup page variable list (colSetup, page key SETUP): 42 rows. Texts are
// kept letter for letter, blanks at their ends and misspellings included.
#include "dictionary/datapool.h"
#include "dictionary/rows.h"

namespace tarvo {

// handle, name, type, read, write, unit, divTo, mulTo, lower, upper, format,
// password, nhandle, tooltip
static const dict::VarRow rows[] = {
    {351, "Battery address", 2, 0, 1, "", 0, 0, 0, 16, "", false, 0, "Battery address"},
    {378, "Charger version (stored in flange)", 2, 0, 1, "", 0, 0, 0, 255, "", false, 0, "10=BCT3, 9=PWM_TRANET, 8=VCH_TRANET_NO AC, 7=PWM, 6=BCT3_TRANET, 5=NLG5, 4=NLG4, 0=NO CHARGER"},
    {342, "Load's Max Power on traction net when Charger NLGx used", 6, 0, 1, "W", 0, 0, 1000, 10000, "", false, 0, "used by BMI's sw only with NLG4 and NLG5"},
    {353, "Reason of last debug trap", 6, 2, 2, "W", 0, 0, 0, 65535, "HEX", false, 0, ""},
    {345, "Instruction Pointer register before trap service", 6, 2, -1, "", 0, 0, 0, 65535, "HEX", false, 0, ""},
    {346, "Code Segment Pointer before trap service", 6, 2, -1, "", 0, 0, 0, 65535, "HEX", false, 0, ""},
    {347, "C167 PSW register before trap service", 6, 2, -1, "", 0, 0, 0, 65535, "HEX", false, 0, ""},
    {352, "Last accessed DPH handle", 6, 2, -1, "", 0, 0, 0, 65535, "", false, 0, ""},
    {752, "T1-T2 sensor position (flange ROM sector)", 2, 0, -1, "", 0, 0, 0, 255, "HEX", false, 0, "0x02=front(new)   0x01=mix   0x00=central(old)"},
    {389, "T1-T2 sensor usage details (flange EEPROM sector) >>DblClick For More Info", 2, 0, 1, "", 0, 0, 0, 255, "HEX", true, 0, "bit:(6)swapT1-T2;(5,4)TfoundBroken;(3,2)TforcedNotUsed;(1,0)=T1-T2position"},
    {753, "Duty Cycle for DC heater PWM         (period 16s)", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0, "if >= 100% or = 0% set then used as 0%"},
    {379, "DC/DC function active", 2, 0, 1, "", 0, 0, 0, 1, "BOOL", false, 0, "DC/DC function active"},
    {380, "AC heater/charger on the same phase", 2, 0, 1, "", 0, 0, 0, 1, "BOOL", false, 0, "ACheater/Charger on the same phase"},
    {327, "BMI with strong thrystor", 0, 0, 2, "", 0, 0, 0, 1, "BOOL", false, 0, "BMI with strong thrystor"},
    {98, "Cooling system type", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0, "0= standard; 1= T21 improved  (from Battery ID)"},
    {368, "Battery ID", 2, 0, -1, "", 0, 0, 0, 99, "", false, 4, "Battery ID"},
    {626, "Cell type", 2, 0, -1, "", 0, 0, 0, 255, "DECtoHEX", false, 0, "2=QL2 3=QL3 4=QL4  6=QL6 8=QL8 /// 1=BLENDED 2=COGRANULATE 3=NO SULPHUR 4=QLX"},
    {373, "Battery serial number", 2, 0, -1, "", 0, 0, 0, 255, "", false, 1, "Battery serial number"},
    {375, "Delivery date", 2, 0, -1, "dd/mm/yy", 0, 0, 1, 31, "", false, 2, "Delivery date"},
    {415, "Number of strings", 2, 0, -1, "", 0, 0, 1, 20, "", false, 0, "Number of strings"},
    {416, "Number of cells per strings", 2, 0, -1, "", 0, 0, 1, 255, "", false, 0, "Number of cells per strings"},
    {350, "BMI serial number", 6, 0, 1, "", 0, 0, 0, 60000, "", false, 0, "BMI serial number"},
    {383, "BMI serial number (LDM)", 6, 0, -1, "", 0, 0, 0, 65535, "", false, 0, "BMI serial number (LDM)"},
    {620, "IX20 calibration state", 0, 0, -1, "", 0, 0, 0, 0, "ONOFF", false, 0, "IX20 calibration state"},
    {317, "BMI SW Version", 2, 0, -1, "", 0, 0, 0, 255, ".", false, 0, "BMI SW Version"},
    {331, "BMI SW (internal) REVISION ", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0, "BMI SW (internal) REVISION;     DPH_NTUC_SW_INTERNALREV "},
    {637, "BMI SW Release Date", 2, 0, -1, "dd/mm/yy", 0, 0, 1, 31, "", false, 2, "BMI SW Release Date"},
    {767, "BMI SW compiled: for Configuration", 2, 0, -1, "", 0, 0, 0, 255, "BMI_COMPIL", false, 0, "BMI SW configuration"},
    {801, "BMI SW compiled: for EV or HEV applications", 2, 0, -1, "", 0, 0, 0, 255, "BMI_COMPIL_APPL", false, 0, "PureElectric or Hybrid application"},
    {802, "BMI SW compiled: Full list of setting (MSBit page1 LSBit)", 6, 0, -1, "", 0, 0, 0, 65535, "HEX", false, 0, "H/EV LWPK VGI FCH-TRAP DBG DFDLY HTLS*ADC INS-CL PWR PRLT-READ TST DSCH LWRGN)"},
    {833, "BMI SW compiled: Full list of setting (MSBit page2 LSBit))", 6, 0, -1, "", 0, 0, 0, 65535, "HEX", false, 0, "IX20|ENISO|DLY||EURP|OCVDIS|FLT|SOC_DSPL||BANCH|FC2|DISAC|CHGAC||ACV|PIN3|STZCHG|STZDISCH"},
    {475, "Configuration of same limitations", 2, 0, -1, "", 0, 0, 0, 65535, "HEX", false, 0, " 0=default values; 1=no DCh below 5%; 2=no DCh below 5% and no max reduction below 10%"},
    {640, "BMI HW Version", 2, 0, -1, "", 0, 0, 0, 99, "", false, 0, "BMI HW Version"},
    {713, "_MBS Sw Version.Revision", 2, 0, -1, "", 0, 0, 0, 255, ".", false, 0, "MBS SW VERSION . MBS_SW_REV_VER "},
    {763, "_MBS Sw Release Date", 6, 0, -1, "", 0, 0, 0, 2097151, "WORD_DATE", false, 0, "only month and day; year on VCAN 0x300"},
    {765, "_MBS Compiled for Num Batt.", 2, 0, -1, "", 0, 0, 0, 255, "MBS_NBAT_EXP", false, 0, "MBS's compiled for..."},
    {764, "_MBS Compiled for System Configuaration", 2, 0, -1, "", 0, 0, 0, 255, "MBS_COMPIL", false, 0, "MBS's sw compiled for.."},
    {766, "_MBS Compilation Parameters", 6, 0, -1, "", 0, 0, 0, 255, "MBS_PARAM", false, 0, "MBS's compiled with parameters..."},
    {768, "_MBS max delta Failed Cell allowed", 2, 0, -1, "", 0, 0, 0, 255, "", false, 0, "max allowed difference beetween max and min Failed Cell read by MBS"},
    {341, "BMI->MBS max n° batteries disconnectable for multi balancing", 2, 0, 1, "", 0, 0, 0, 15, "", false, 0, "MBS can disconnect max n° of battery for balancing"},
    {99, "Cell Voltage Parameters reduced due to high n°Cell/string", 2, 0, -1, "", 0, 0, 0, 1, "BOOL", false, 0, "1 means: allowed VregenMax=731V; allowed Vmax=748V"},
    {754, "Extra Connector for Chain*Monitoring*Unit", 2, 0, -1, "", 0, 0, 0, 1, "BOOL", false, 0, "0= is expected not present; 1= is expected  present"},
};

// Fails the build when a row is added or removed without this count changing, since AppendRows
// accepts a table of any length.
static_assert(sizeof(rows) / sizeof(rows[0]) == 42, "colSetup holds 42 rows");

// Appends the 42 setup definitions to colSetup in array order. colSetup must already point to a
// list, because it is dereferenced unchecked. Keys are zero-padded to four digits, so the low
// handles 98 and 99 become "H0098" and "H0099". A refused row throws RefusedRow out of this
// function, with the rows before it already in colSetup.
void LoadSetupVars()
{
    // Every setup row has divTo and mulTo 0, so RawToEng and EngToRaw return values unchanged and
    // the limits are in the same units as the value. InRange applies them directly: row 342
    // refuses 999 and accepts 1000 to 10000, the date rows 375 and 637 accept 1 to 31, and row
    // 620, with both limits at 0, accepts anything. Format texts such as "HEX", "BOOL" or
    // "WORD_DATE" are copied into BMIvarFormat as they stand, and the password flag is set only on
    // row 389.
    dict::AppendRows(*colSetup, rows);
}

} // namespace tarvo
