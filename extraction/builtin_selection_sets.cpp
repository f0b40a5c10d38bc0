#include "extraction/builtin_selection_sets.h"

// The "all" primary selection: what a full extraction leaves out.
const char allMetadataStripSetXml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaData>
  <MetaDataStripSet>
    <MetaDataTheme name= "Camera Device Information">
      <MetaDataEntry name= "Camera Revision"/>
      <MetaDataEntry name= "Clip Code TC"/>
      <MetaDataEntry name= "Clip Code TC Drop Frame"/>
      <MetaDataEntry name= "Clip Code TC Frame Count"/>
      <MetaDataEntry name= "Clip Code TC Time Base"/>
      <MetaDataEntry name= "Clip Code TC User Info"/>
      <MetaDataEntry name= "Digital Keycode"/>
      <MetaDataEntry name= "Edge Code TC"/>
      <MetaDataEntry name= "Edge Code TC Drop Frame"/>
      <MetaDataEntry name= "Edge Code TC Frame Count"/>
      <MetaDataEntry name= "Edge Code TC Time Base"/>
      <MetaDataEntry name= "Edge Code TC User Info"/>
      <MetaDataEntry name= "Exposure Phase"/>
      <MetaDataEntry name= "Ext LTC"/>
      <MetaDataEntry name= "Ext LTC Drop Frame"/>
      <MetaDataEntry name= "Ext LTC Frame Count"/>
      <MetaDataEntry name= "Ext LTC Time Base"/>
      <MetaDataEntry name= "Ext LTC User Info"/>
      <MetaDataEntry name= "Ext VITC"/>
      <MetaDataEntry name= "Ext VITC Drop Frame"/>
      <MetaDataEntry name= "Ext VITC Frame Count"/>
      <MetaDataEntry name= "Ext VITC Time Base"/>
      <MetaDataEntry name= "Ext VITC User Info"/>
      <MetaDataEntry name= "Free Run Time of Day TC"/>
      <MetaDataEntry name= "Free Run Time of Day TC Drop Frame"/>
      <MetaDataEntry name= "Free Run Time of Day TC Frame Count"/>
      <MetaDataEntry name= "Free Run Time of Day TC Time Base"/>
      <MetaDataEntry name= "Free Run Time of Day TC User Info"/>
      <MetaDataEntry name= "Free Run User TC"/>
      <MetaDataEntry name= "Free Run User TC Drop Frame"/>
      <MetaDataEntry name= "Free Run User TC Frame Count"/>
      <MetaDataEntry name= "Free Run User TC Time Base"/>
      <MetaDataEntry name= "Free Run User TC User Info"/>
      <MetaDataEntry name= "Rec Run TC"/>
      <MetaDataEntry name= "Rec Run TC Drop Frame"/>
      <MetaDataEntry name= "Rec Run TC Frame Count"/>
      <MetaDataEntry name= "Rec Run TC Time Base"/>
      <MetaDataEntry name= "Rec Run TC User Info"/>
      <MetaDataEntry name= "Reserved Flags"/>
      <MetaDataEntry name= "Speed Ramp Duration"/>
      <MetaDataEntry name= "Speed Ramp End Frame"/>
      <MetaDataEntry name= "Speed Ramp Start Frame"/>
      <MetaDataEntry name= "Subsecond Frame Count"/>
      <MetaDataEntry name= "User Date"/>
      <MetaDataEntry name= "User Time"/>
      <MetaDataEntry name= "Valid CameraDeviceInformation"/>
      <MetaDataEntry name= "Camera Type"/>
      <MetaDataEntry name= "Camera Type ID"/>
      <MetaDataEntry name= "Camera SUP Version"/>
      <MetaDataEntry name= "Recording Bits"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Clip Information">
      <MetaDataEntry name= "Valid ClipInformation"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Image Content Information">
      <MetaDataEntry name= "Black Level"/>
      <MetaDataEntry name= "Color Matrix Desaturation Gain"/>
      <MetaDataEntry name= "Color Matrix Desaturation Offset"/>
      <MetaDataEntry name= "Highlight Desaturation"/>
      <MetaDataEntry name= "Look LUT CRC Checksum"/>
      <MetaDataEntry name= "Valid ImageContentInformation"/>
      <MetaDataEntry name= "White Level"/>
      <MetaDataEntry name= "Video Size"/>
      <MetaDataEntry name= "Video Version"/>
      <MetaDataEntry name= "Video Flags"/>
      <MetaDataEntry name= "Color Order"/>
      <MetaDataEntry name= "Colorimetric Data Set"/>
      <MetaDataEntry name= "Colorimetric Data Offset"/>
      <MetaDataEntry name= "Colorimetric Data Size"/>
      <MetaDataEntry name= "Colorimetric Data CRC"/>
      <MetaDataEntry name= "Calculated Checksum"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Image Data Information">
      <MetaDataEntry name= "Full Image Left"/>
      <MetaDataEntry name= "Full Image Top"/>
      <MetaDataEntry name= "PhotoSites"/>
      <MetaDataEntry name= "Image Data Offset"/>
      <MetaDataEntry name= "Image Data Size"/>
      <MetaDataEntry name= "Sensor Readout Offset Horizontal"/>
      <MetaDataEntry name= "Sensor Readout Offset Vertical"/>
      <MetaDataEntry name= "RAW Data Space"/>
      <MetaDataEntry name= "RAW Data Type"/>
      <MetaDataEntry name= "Valid ImageDataInformation"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Lens Information">
      <MetaDataEntry name= "IR BlackFilter"/>
      <MetaDataEntry name= "IR Filter"/>
      <MetaDataEntry name= "UV Filter"/>
      <MetaDataEntry name= "Valid LensDataInformation"/>
      <MetaDataEntry name= "RawEncoderLagType"/>
      <MetaDataEntry name= "RawEncoderLagValue"/>
      <MetaDataEntry name= "EF Lens IS active"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Lens Converter Information">
      <MetaDataEntry name= "Valid LensConverterInformation"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Root Information"/>
    <MetaDataTheme name= "Sound Information">
      <MetaDataEntry name= "Audio Data Offset"/>
      <MetaDataEntry name= "Audio Data Size"/>
      <MetaDataEntry name= "Audio Info"/>
      <MetaDataEntry name= "Audio Scene Name"/>
      <MetaDataEntry name= "Audio Take Name"/>
      <MetaDataEntry name= "Sound File Name"/>
      <MetaDataEntry name= "Sound TC"/>
      <MetaDataEntry name= "Sound TC Drop Frame"/>
      <MetaDataEntry name= "Sound TC Frame Count"/>
      <MetaDataEntry name= "Sound TC Time Base"/>
      <MetaDataEntry name= "Sound TC User Info"/>
      <MetaDataEntry name= "Valid SoundInformation"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Camera Information"/>
    <MetaDataTheme name= "VFX Information">
      <MetaDataEntry name= "Camera Pan"/>
      <MetaDataEntry name= "Camera X"/>
      <MetaDataEntry name= "Camera Y"/>
      <MetaDataEntry name= "Camera Z"/>
      <MetaDataEntry name= "GPS Latitude"/>
      <MetaDataEntry name= "GPS Longitude"/>
      <MetaDataEntry name= "Valid VfxInformation"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Frame Line Information">
      <MetaDataEntry name= "Valid FramelineInformation"/>
      <MetaDataEntry name= "Frame Line 1A H Hint"/>
      <MetaDataEntry name= "Frame Line 1A V Hint"/>
      <MetaDataEntry name= "Frame Line 1B H Hint"/>
      <MetaDataEntry name= "Frame Line 1B V Hint"/>
      <MetaDataEntry name= "Frame Line 1C H Hint"/>
      <MetaDataEntry name= "Frame Line 1C V Hint"/>
      <MetaDataEntry name= "Frame Line 2A H Hint"/>
      <MetaDataEntry name= "Frame Line 2A V Hint"/>
      <MetaDataEntry name= "Frame Line 2B H Hint"/>
      <MetaDataEntry name= "Frame Line 2B V Hint"/>
      <MetaDataEntry name= "Frame Line 2C H Hint"/>
      <MetaDataEntry name= "Frame Line 2C V Hint"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Noise Reduction Information">
      <MetaDataEntry name= "Valid NoiseReductionInformation"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Time Code">
      <MetaDataEntry name= "Recording Flags"/>
    </MetaDataTheme>
  </MetaDataStripSet>
</MetaData>
)xml";

// The "basic" primary selection: the all set, less the lens converter theme, plus
// the items a basic extraction leaves out as well.
const char basicMetadataStripSetXml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaData>
  <MetaDataStripSet>
    <MetaDataTheme name= "Camera Device Information">
      <MetaDataEntry name= "Camera Revision"/>
      <MetaDataEntry name= "Clip Code TC"/>
      <MetaDataEntry name= "Clip Code TC Drop Frame"/>
      <MetaDataEntry name= "Clip Code TC Frame Count"/>
      <MetaDataEntry name= "Clip Code TC Time Base"/>
      <MetaDataEntry name= "Clip Code TC User Info"/>
      <MetaDataEntry name= "Digital Keycode"/>
      <MetaDataEntry name= "Edge Code TC"/>
      <MetaDataEntry name= "Edge Code TC Drop Frame"/>
      <MetaDataEntry name= "Edge Code TC Frame Count"/>
      <MetaDataEntry name= "Edge Code TC Time Base"/>
      <MetaDataEntry name= "Edge Code TC User Info"/>
      <MetaDataEntry name= "Exposure Phase"/>
      <MetaDataEntry name= "Ext LTC"/>
      <MetaDataEntry name= "Ext LTC Drop Frame"/>
      <MetaDataEntry name= "Ext LTC Frame Count"/>
      <MetaDataEntry name= "Ext LTC Time Base"/>
      <MetaDataEntry name= "Ext LTC User Info"/>
      <MetaDataEntry name= "Ext VITC"/>
      <MetaDataEntry name= "Ext VITC Drop Frame"/>
      <MetaDataEntry name= "Ext VITC Frame Count"/>
      <MetaDataEntry name= "Ext VITC Time Base"/>
      <MetaDataEntry name= "Ext VITC User Info"/>
      <MetaDataEntry name= "Free Run Time of Day TC"/>
      <MetaDataEntry name= "Free Run Time of Day TC Drop Frame"/>
      <MetaDataEntry name= "Free Run Time of Day TC Frame Count"/>
      <MetaDataEntry name= "Free Run Time of Day TC Time Base"/>
      <MetaDataEntry name= "Free Run Time of Day TC User Info"/>
      <MetaDataEntry name= "Free Run User TC"/>
      <MetaDataEntry name= "Free Run User TC Drop Frame"/>
      <MetaDataEntry name= "Free Run User TC Frame Count"/>
      <MetaDataEntry name= "Free Run User TC Time Base"/>
      <MetaDataEntry name= "Free Run User TC User Info"/>
      <MetaDataEntry name= "Rec Run TC"/>
      <MetaDataEntry name= "Rec Run TC Drop Frame"/>
      <MetaDataEntry name= "Rec Run TC Frame Count"/>
      <MetaDataEntry name= "Rec Run TC Time Base"/>
      <MetaDataEntry name= "Rec Run TC User Info"/>
      <MetaDataEntry name= "Reserved Flags"/>
      <MetaDataEntry name= "Speed Ramp Duration"/>
      <MetaDataEntry name= "Speed Ramp End Frame"/>
      <MetaDataEntry name= "Speed Ramp Start Frame"/>
      <MetaDataEntry name= "Subsecond Frame Count"/>
      <MetaDataEntry name= "User Date"/>
      <MetaDataEntry name= "User Time"/>
      <MetaDataEntry name= "Valid CameraDeviceInformation"/>
      <MetaDataEntry name= "Camera Type"/>
      <MetaDataEntry name= "Camera Type ID"/>
      <MetaDataEntry name= "Camera SUP Version"/>
      <MetaDataEntry name= "Recording Bits"/>
      <MetaDataEntry name= "Master TC Drop Frame"/>
      <MetaDataEntry name= "Master TC Frame Count"/>
      <MetaDataEntry name= "Master TC User Info"/>
      <MetaDataEntry name= "Vari"/>
      <MetaDataEntry name= "Camera Family"/>
      <MetaDataEntry name= "Camera Product"/>
      <MetaDataEntry name= "Camera SubProduct"/>
      <MetaDataEntry name= "System Image Timezone Offset"/>
      <MetaDataEntry name= "System Image Timezone DST"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Clip Information">
      <MetaDataEntry name= "Valid ClipInformation"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Image Content Information">
      <MetaDataEntry name= "Black Level"/>
      <MetaDataEntry name= "Color Matrix Desaturation Gain"/>
      <MetaDataEntry name= "Color Matrix Desaturation Offset"/>
      <MetaDataEntry name= "Highlight Desaturation"/>
      <MetaDataEntry name= "Look LUT CRC Checksum"/>
      <MetaDataEntry name= "Valid ImageContentInformation"/>
      <MetaDataEntry name= "White Level"/>
      <MetaDataEntry name= "Color Order"/>
      <MetaDataEntry name= "Colorimetric Data Set"/>
      <MetaDataEntry name= "Colorimetric Data Offset"/>
      <MetaDataEntry name= "Colorimetric Data Size"/>
      <MetaDataEntry name= "Colorimetric Data CRC"/>
      <MetaDataEntry name= "Calculated Checksum"/>
      <MetaDataEntry name= "Color Processing Version"/>
      <MetaDataEntry name= "Look Live Grading Flags"/>
      <MetaDataEntry name= "Look LUT Mode"/>
      <MetaDataEntry name= "Look LUT Offset"/>
      <MetaDataEntry name= "Look LUT Size"/>
      <MetaDataEntry name= "WB Factor B"/>
      <MetaDataEntry name= "WB Factor G"/>
      <MetaDataEntry name= "WB Factor R"/>
      <MetaDataEntry name= "Look Modified"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Image Data Information">
      <MetaDataEntry name= "Full Image Left"/>
      <MetaDataEntry name= "Full Image Top"/>
      <MetaDataEntry name= "PhotoSites"/>
      <MetaDataEntry name= "Image Data Offset"/>
      <MetaDataEntry name= "Image Data Size"/>
      <MetaDataEntry name= "Sensor Readout Offset Horizontal"/>
      <MetaDataEntry name= "Sensor Readout Offset Vertical"/>
      <MetaDataEntry name= "RAW Data Space"/>
      <MetaDataEntry name= "RAW Data Type"/>
      <MetaDataEntry name= "Valid ImageDataInformation"/>
      <MetaDataEntry name= "Active Image Left"/>
      <MetaDataEntry name= "Active Image Top"/>
      <MetaDataEntry name= "Full Image Height"/>
      <MetaDataEntry name= "Full Image Width"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Lens Information">
      <MetaDataEntry name= "IR BlackFilter"/>
      <MetaDataEntry name= "IR Filter"/>
      <MetaDataEntry name= "UV Filter"/>
      <MetaDataEntry name= "Valid LensDataInformation"/>
      <MetaDataEntry name= "RawEncoderLagType"/>
      <MetaDataEntry name= "RawEncoderLagValue"/>
      <MetaDataEntry name= "EF Lens IS active"/>
      <MetaDataEntry name= "EncoderLimFocalWqnMax"/>
      <MetaDataEntry name= "EncoderLimFocalWqnMin"/>
      <MetaDataEntry name= "EncoderLimFocalMotorMax"/>
      <MetaDataEntry name= "EncoderLimFocalMotorMin"/>
      <MetaDataEntry name= "EncoderLimFocusWqnMax"/>
      <MetaDataEntry name= "EncoderLimFocusWqnMin"/>
      <MetaDataEntry name= "EncoderLimFocusMotorMax"/>
      <MetaDataEntry name= "EncoderLimFocusMotorMin"/>
      <MetaDataEntry name= "EncoderLimIrisWqnMax"/>
      <MetaDataEntry name= "EncoderLimIrisWqnMin"/>
      <MetaDataEntry name= "EncoderLimIrisMotorMax"/>
      <MetaDataEntry name= "EncoderLimIrisMotorMin"/>
      <MetaDataEntry name= "Lens Linear Iris"/>
      <MetaDataEntry name= "RawEncoderFocal RawWqn"/>
      <MetaDataEntry name= "RawEncoderFocal RawMotor"/>
      <MetaDataEntry name= "RawEncoderFocus RawWqn"/>
      <MetaDataEntry name= "RawEncoderFocus RawMotor"/>
      <MetaDataEntry name= "RawEncoderIris RawWqn"/>
      <MetaDataEntry name= "RawEncoderIris RawMotor"/>
      <MetaDataEntry name= "Wqn Lag Type"/>
      <MetaDataEntry name= "Wqn Lag Value"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Root Information"/>
    <MetaDataTheme name= "Sound Information">
      <MetaDataEntry name= "Audio Data Offset"/>
      <MetaDataEntry name= "Audio Data Size"/>
      <MetaDataEntry name= "Audio Info"/>
      <MetaDataEntry name= "Audio Scene Name"/>
      <MetaDataEntry name= "Audio Take Name"/>
      <MetaDataEntry name= "Sound File Name"/>
      <MetaDataEntry name= "Sound TC"/>
      <MetaDataEntry name= "Sound TC Drop Frame"/>
      <MetaDataEntry name= "Sound TC Frame Count"/>
      <MetaDataEntry name= "Sound TC Time Base"/>
      <MetaDataEntry name= "Sound TC User Info"/>
      <MetaDataEntry name= "Valid SoundInformation"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Camera Information"/>
    <MetaDataTheme name= "VFX Information">
      <MetaDataEntry name= "Camera Pan"/>
      <MetaDataEntry name= "Camera X"/>
      <MetaDataEntry name= "Camera Y"/>
      <MetaDataEntry name= "Camera Z"/>
      <MetaDataEntry name= "GPS Latitude"/>
      <MetaDataEntry name= "GPS Longitude"/>
      <MetaDataEntry name= "Valid VfxInformation"/>
      <MetaDataEntry name= "3D Eye Info"/>
      <MetaDataEntry name= "Master Slave Setup Info"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Frame Line Information">
      <MetaDataEntry name= "Valid FramelineInformation"/>
      <MetaDataEntry name= "Frame Line 1A H Hint"/>
      <MetaDataEntry name= "Frame Line 1A V Hint"/>
      <MetaDataEntry name= "Frame Line 1B H Hint"/>
      <MetaDataEntry name= "Frame Line 1B V Hint"/>
      <MetaDataEntry name= "Frame Line 1C H Hint"/>
      <MetaDataEntry name= "Frame Line 1C V Hint"/>
      <MetaDataEntry name= "Frame Line 2A H Hint"/>
      <MetaDataEntry name= "Frame Line 2A V Hint"/>
      <MetaDataEntry name= "Frame Line 2B H Hint"/>
      <MetaDataEntry name= "Frame Line 2B V Hint"/>
      <MetaDataEntry name= "Frame Line 2C H Hint"/>
      <MetaDataEntry name= "Frame Line 2C V Hint"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Noise Reduction Information">
      <MetaDataEntry name= "Valid NoiseReductionInformation"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Time Code">
      <MetaDataEntry name= "Recording Flags"/>
    </MetaDataTheme>
  </MetaDataStripSet>
</MetaData>
)xml";

// Items that MELDA cameras do not record.
const char unwantedForMeldaStripSetXml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaData>
  <MetaDataStripSet>
    <MetaDataTheme name= "Camera Device Information">
      <MetaDataEntry name= "Vari"/>
      <MetaDataEntry name= "Camera Product"/>
      <MetaDataEntry name= "Camera SubProduct"/>
      <MetaDataEntry name= "Mirror Shutter Running"/>
      <MetaDataEntry name= "SMPTE UMID"/>
      <MetaDataEntry name= "Recorder Type"/>
      <MetaDataEntry name= "Master TC User Info"/>
      <MetaDataEntry name= "Camera Family"/>
      <MetaDataEntry name= "System Image Timezone Offset"/>
      <MetaDataEntry name= "System Image Timezone DST"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Clip Information">
      <MetaDataEntry name= "Circle Take"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Image Content Information">
      <MetaDataEntry name= "Color Processing Version"/>
      <MetaDataEntry name= "Look LUT Mode"/>
      <MetaDataEntry name= "Look LUT Offset"/>
      <MetaDataEntry name= "Look LUT Size"/>
      <MetaDataEntry name= "WB Factor G"/>
      <MetaDataEntry name= "Printer Lights R"/>
      <MetaDataEntry name= "Printer Lights G"/>
      <MetaDataEntry name= "Printer Lights B"/>
      <MetaDataEntry name= "CDL Mode"/>
      <MetaDataEntry name= "WB Applied In Camera"/>
      <MetaDataEntry name= "Look Live Grading Flags"/>
      <MetaDataEntry name= "Color Order"/>
      <MetaDataEntry name= "Colorimetric Data Set"/>
      <MetaDataEntry name= "Colorimetric Data Offset"/>
      <MetaDataEntry name= "Colorimetric Data Size"/>
      <MetaDataEntry name= "Colorimetric Data CRC"/>
      <MetaDataEntry name= "Video Gamma Red"/>
      <MetaDataEntry name= "Video Gamma Green"/>
      <MetaDataEntry name= "Video Gamma Blue"/>
      <MetaDataEntry name= "Video Pedestal Red"/>
      <MetaDataEntry name= "Video Pedestal Green"/>
      <MetaDataEntry name= "Video Pedestal Blue"/>
      <MetaDataEntry name= "Video Slope Red"/>
      <MetaDataEntry name= "Video Slope Green"/>
      <MetaDataEntry name= "Video Slope Blue"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Image Data Information">
      <MetaDataEntry name= "Active Image Width"/>
      <MetaDataEntry name= "Active Image Height"/>
      <MetaDataEntry name= "Active Image Left"/>
      <MetaDataEntry name= "Active Image Top"/>
      <MetaDataEntry name= "Full Image Height"/>
      <MetaDataEntry name= "Full Image Left"/>
      <MetaDataEntry name= "Full Image Top"/>
      <MetaDataEntry name= "Full Image Width"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Lens Information">
      <MetaDataEntry name= "EncoderLimFocalWqnMax"/>
      <MetaDataEntry name= "EncoderLimFocalWqnMin"/>
      <MetaDataEntry name= "EncoderLimFocalMotorMax"/>
      <MetaDataEntry name= "EncoderLimFocalMotorMin"/>
      <MetaDataEntry name= "EncoderLimFocusWqnMax"/>
      <MetaDataEntry name= "EncoderLimFocusWqnMin"/>
      <MetaDataEntry name= "EncoderLimFocusMotorMax"/>
      <MetaDataEntry name= "EncoderLimFocusMotorMin"/>
      <MetaDataEntry name= "EncoderLimIrisWqnMax"/>
      <MetaDataEntry name= "EncoderLimIrisWqnMin"/>
      <MetaDataEntry name= "EncoderLimIrisMotorMax"/>
      <MetaDataEntry name= "EncoderLimIrisMotorMin"/>
      <MetaDataEntry name= "RawEncoderFocal RawWqn"/>
      <MetaDataEntry name= "RawEncoderFocal RawMotor"/>
      <MetaDataEntry name= "RawEncoderFocus RawWqn"/>
      <MetaDataEntry name= "RawEncoderFocus RawMotor"/>
      <MetaDataEntry name= "RawEncoderIris RawWqn"/>
      <MetaDataEntry name= "RawEncoderIris RawMotor"/>
      <MetaDataEntry name= "RawEncoderLagType"/>
      <MetaDataEntry name= "RawEncoderLagValue"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Sound Information">
      <MetaDataEntry name= "Sound Roll"/>
    </MetaDataTheme>
    <MetaDataTheme name= "VFX Information">
      <MetaDataEntry name= "Master Slave Setup Info"/>
      <MetaDataEntry name= "3D Eye Info"/>
    </MetaDataTheme>
  </MetaDataStripSet>
</MetaData>
)xml";

// Items that TARVO DUVO cameras do not record.
const char unwantedForTarvoDuvoStripSetXml[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MetaData>
  <MetaDataStripSet>
    <MetaDataTheme name= "Camera Device Information">
      <MetaDataEntry name= "Vari"/>
      <MetaDataEntry name= "Camera Product"/>
      <MetaDataEntry name= "Camera SubProduct"/>
      <MetaDataEntry name= "Mirror Shutter Running"/>
      <MetaDataEntry name= "SMPTE UMID"/>
      <MetaDataEntry name= "Master TC User Info"/>
      <MetaDataEntry name= "Camera Family"/>
      <MetaDataEntry name= "System Image Timezone Offset"/>
      <MetaDataEntry name= "System Image Timezone DST"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Clip Information">
      <MetaDataEntry name= "Circle Take"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Image Content Information">
      <MetaDataEntry name= "Look LUT Mode"/>
      <MetaDataEntry name= "Look LUT Offset"/>
      <MetaDataEntry name= "Look LUT Size"/>
      <MetaDataEntry name= "Printer Lights R"/>
      <MetaDataEntry name= "Printer Lights G"/>
      <MetaDataEntry name= "Printer Lights B"/>
      <MetaDataEntry name= "CDL Mode"/>
      <MetaDataEntry name= "Look Live Grading Flags"/>
      <MetaDataEntry name= "Colorimetric Data Offset"/>
      <MetaDataEntry name= "Colorimetric Data Size"/>
      <MetaDataEntry name= "Colorimetric Data CRC"/>
      <MetaDataEntry name= "Video Gamma Red"/>
      <MetaDataEntry name= "Video Gamma Green"/>
      <MetaDataEntry name= "Video Gamma Blue"/>
      <MetaDataEntry name= "Video Pedestal Red"/>
      <MetaDataEntry name= "Video Pedestal Green"/>
      <MetaDataEntry name= "Video Pedestal Blue"/>
      <MetaDataEntry name= "Video Slope Red"/>
      <MetaDataEntry name= "Video Slope Green"/>
      <MetaDataEntry name= "Video Slope Blue"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Lens Information">
      <MetaDataEntry name= "EncoderLimFocalWqnMax"/>
      <MetaDataEntry name= "EncoderLimFocalWqnMin"/>
      <MetaDataEntry name= "EncoderLimFocalMotorMax"/>
      <MetaDataEntry name= "EncoderLimFocalMotorMin"/>
      <MetaDataEntry name= "EncoderLimFocusWqnMax"/>
      <MetaDataEntry name= "EncoderLimFocusWqnMin"/>
      <MetaDataEntry name= "EncoderLimFocusMotorMax"/>
      <MetaDataEntry name= "EncoderLimFocusMotorMin"/>
      <MetaDataEntry name= "EncoderLimIrisWqnMax"/>
      <MetaDataEntry name= "EncoderLimIrisWqnMin"/>
      <MetaDataEntry name= "EncoderLimIrisMotorMax"/>
      <MetaDataEntry name= "EncoderLimIrisMotorMin"/>
      <MetaDataEntry name= "RawEncoderFocal RawWqn"/>
      <MetaDataEntry name= "RawEncoderFocal RawMotor"/>
      <MetaDataEntry name= "RawEncoderFocus RawWqn"/>
      <MetaDataEntry name= "RawEncoderFocus RawMotor"/>
      <MetaDataEntry name= "RawEncoderIris RawWqn"/>
      <MetaDataEntry name= "RawEncoderIris RawMotor"/>
      <MetaDataEntry name= "RawEncoderLagType"/>
      <MetaDataEntry name= "RawEncoderLagValue"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Sound Information">
      <MetaDataEntry name= "Sound Roll"/>
      <MetaDataEntry name= "Channel 3 XLR Connector"/>
      <MetaDataEntry name= "Channel 3 Input"/>
      <MetaDataEntry name= "Channel 3 Level"/>
      <MetaDataEntry name= "Channel 3 Gain"/>
      <MetaDataEntry name= "Channel 3 Filter"/>
      <MetaDataEntry name= "Channel 3 Mute"/>
      <MetaDataEntry name= "Channel 4 XLR Connector"/>
      <MetaDataEntry name= "Channel 4 Input"/>
      <MetaDataEntry name= "Channel 4 Level"/>
      <MetaDataEntry name= "Channel 4 Gain"/>
      <MetaDataEntry name= "Channel 4 Filter"/>
      <MetaDataEntry name= "Channel 4 Mute"/>
      <MetaDataEntry name= "Channel 5 Input"/>
    </MetaDataTheme>
    <MetaDataTheme name= "VFX Information">
      <MetaDataEntry name= "Master Slave Setup Info"/>
      <MetaDataEntry name= "3D Eye Info"/>
    </MetaDataTheme>
    <MetaDataTheme name= "Frame Line Information">
      <MetaDataEntry name= "Version"/>
      <MetaDataEntry name= "Frame Line 2A Type"/>
      <MetaDataEntry name= "Frame Line 2A Name"/>
      <MetaDataEntry name= "Frame Line 2A Left"/>
      <MetaDataEntry name= "Frame Line 2A Top"/>
      <MetaDataEntry name= "Frame Line 2A Width"/>
      <MetaDataEntry name= "Frame Line 2A Height"/>
      <MetaDataEntry name= "Frame Line 2B Type"/>
      <MetaDataEntry name= "Frame Line 2B Name"/>
      <MetaDataEntry name= "Frame Line 2B Left"/>
      <MetaDataEntry name= "Frame Line 2B Top"/>
      <MetaDataEntry name= "Frame Line 2B Width"/>
      <MetaDataEntry name= "Frame Line 2B Height"/>
      <MetaDataEntry name= "Frame Line 2C Type"/>
      <MetaDataEntry name= "Frame Line 2C Name"/>
      <MetaDataEntry name= "Frame Line 2C Left"/>
      <MetaDataEntry name= "Frame Line 2C Top"/>
      <MetaDataEntry name= "Frame Line 2C Width"/>
      <MetaDataEntry name= "Frame Line 2C Height"/>
    </MetaDataTheme>
  </MetaDataStripSet>
</MetaData>
)xml";
